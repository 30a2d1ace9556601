/*
 * Writes one appearance setting at a time to the document on the panel's behalf and reports each
 * outcome. Every setter hands the store's boolean result to finish(), which either stamps the edit
 * date and returns true, or alerts with the matching error text, emits `refused` and returns
 * false. applyDefaults chains several setters and stops at the first refusal. Loading a background
 * picture from a file is asynchronous: the file is decoded on a worker, and pictureRead() stores
 * the result and then emits `backgroundPictureLoaded`. While a decode is running,
 * `loadingPicture_` blocks further loads.
 */
#include "AppearanceController.h"

#include "Alert.h"
#include "Background.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "DroppedPicture.h"
#include "FontCatalogue.h"
#include "FontChoice.h"
#include "Pictures.h"
#include "UseSectionContext.h"

#include <QPointer>

AppearanceController::AppearanceController(UseSectionContext& section, QObject* parent)
    : QObject(parent), section_(section)
{
}

// The worker only reads a file: its picture, not wanted any more, goes with this controller.
AppearanceController::~AppearanceController() = default;

QString AppearanceController::fontErrorText()
{
    return tr("Error changing font appearance");
}

QString AppearanceController::fieldErrorText()
{
    return tr("Error changing field appearance");
}

QString AppearanceController::backgroundColorErrorText()
{
    return tr("Error changing background color");
}

QString AppearanceController::backgroundErrorText()
{
    return tr("Error changing background");
}

DatabaseDocument& AppearanceController::document()
{
    return section_.document();
}

bool AppearanceController::finish(bool accepted, const QString& errorText)
{
    if (!accepted) {
        // The window may close while the alert is up.
        const QPointer<AppearanceController> self(this);
        Alert::error(errorText, section_.hostWindow());
        if (self)
            emit refused();
        return false;
    }
    // The look itself is saved: only the library's order and the next sync miss the date.
    if (!document().setEditDate(Clock::currentDateTime()))
        qWarning("The edit date of %s could not be written",
                 qPrintable(document().store().dbName()));
    return true;
}

bool AppearanceController::setFont(Side side, const FontValue& font)
{
    const bool ok =
        side == Side::Labels ? document().setLabelFont(font) : document().setTextFont(font);
    return finish(ok, fontErrorText());
}

bool AppearanceController::setColor(Color which, const QColor& color)
{
    // Colours go to the store converted to the RGB spec, whatever spec the chooser gave.
    const QColor rgb = color.toRgb();
    bool ok = false;
    switch (which) {
    case Color::Label:
        ok = document().setLabelColor(rgb);
        break;
    case Color::Text:
        ok = document().setTextColor(rgb);
        break;
    case Color::LabelShadow:
        ok = document().setLabelShadowColor(rgb);
        break;
    case Color::TextShadow:
        ok = document().setTextShadowColor(rgb);
        break;
    }
    // The colours are part of the font settings, so a refusal uses the font error text.
    return finish(ok, fontErrorText());
}

bool AppearanceController::setShadow(Side side, bool shadow)
{
    const bool ok =
        side == Side::Labels ? document().setLabelShadow(shadow) : document().setTextShadow(shadow);
    return finish(ok, fontErrorText());
}

bool AppearanceController::setFieldEdges(bool edges)
{
    return finish(document().setFieldEdges(edges), fieldErrorText());
}

bool AppearanceController::applyDefaults(Side side)
{
    const bool labels = side == Side::Labels;
    const QList<FontCatalogue::Member> members =
        FontCatalogue::system().members(FontCatalogue::defaultFamily());
    // Takes the first member the catalogue lists for the default family, or the family name itself
    // when it lists none, at FontChoice's default size.
    const FontValue font{members.isEmpty() ? FontCatalogue::defaultFamily() : members.first().name,
                         double(FontChoice::kDefaultSize)};
    // The first refusal ends the run: one alert, and the panel shows what was stored.
    return setShadow(side, false) &&
           setColor(labels ? Color::LabelShadow : Color::TextShadow, Qt::black) &&
           setFont(side, font) && setColor(labels ? Color::Label : Color::Text, Qt::black) &&
           (labels || setFieldEdges(false));
}

bool AppearanceController::setBackgroundMode(qint64 mode)
{
    return finish(document().setBackgroundMode(mode), backgroundErrorText());
}

bool AppearanceController::setBackgroundColor(const QColor& color)
{
    return finish(document().setBackgroundColor(color.toRgb()), backgroundColorErrorText());
}

bool AppearanceController::setDroppedBackgroundPicture(const QImage& picture)
{
    return finish(document().setBackgroundImage(DroppedPicture::prepared(picture)),
                  backgroundErrorText());
}

bool AppearanceController::removeBackgroundPicture()
{
    return finish(document().setBackgroundImage(QImage()), backgroundErrorText());
}

void AppearanceController::loadBackgroundPicture(const QString& path)
{
    // A second request while a decode is running is dropped, as is an empty path.
    if (loadingPicture_ || path.isEmpty())
        return;
    loadingPicture_ = true;
    // The decode runs off the main thread; the completion clears the busy flag before storing, so
    // a signal sent from there can start the next load.
    Background::run(
        this, [path] { return Pictures::decodeFile(path); },
        [this](const QImage& picture) {
            loadingPicture_ = false;
            pictureRead(picture);
        });
}

void AppearanceController::pictureRead(const QImage& picture)
{
    // The store would clear its picture for a file that holds none; that loses the picture
    // the user had for a mistaken choice, so it is refused here instead.
    const QPointer<AppearanceController> self(this); // finish() may alert
    // The && puts a null picture through finish() as a refusal: one alert, then `refused`, then
    // `backgroundPictureLoaded(false)`.
    const bool stored =
        finish(!picture.isNull() && document().setBackgroundImage(picture), backgroundErrorText());
    if (self)
        emit backgroundPictureLoaded(stored);
}

#include "moc_AppearanceController.cpp"
