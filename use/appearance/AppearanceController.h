#pragma once

#include "FontValue.h"

#include <QColor>
#include <QImage>
#include <QObject>

class DatabaseDocument;
class UseSectionContext;

// Writes the card form's look to the database, one setting at a time, as the appearance panel
// asks. Every accepted change stamps the database's edit time and is announced through the
// document (`appearanceChanged`), which the form follows. A refused change shows the "Error"
// alert and says `refused`, so the panel shows what the store holds again. Without widgets.
class AppearanceController : public QObject {
    Q_OBJECT
public:
    enum class Side { Labels, Values };
    enum class Color { Label, Text, LabelShadow, TextShadow };

    explicit AppearanceController(UseSectionContext& section, QObject* parent = nullptr);
    ~AppearanceController() override;

    bool setFont(Side side, const FontValue& font);
    bool setColor(Color which, const QColor& color);
    bool setShadow(Side side, bool shadow);
    // `edges`: the editors draw their edges.
    bool setFieldEdges(bool edges);
    // Labels: no shadow, black shadow colour, "Lucida Grande" 13 in its first style, black.
    // Values: the same, and the editors lose their edges.
    bool applyDefaults(Side side);

    // 0 the default look, 1 a colour, 2 a picture.
    bool setBackgroundMode(qint64 mode);
    bool setBackgroundColor(const QColor& color);
    // A picture dropped on the well (null: removed), kept at its size in points.
    bool setDroppedBackgroundPicture(const QImage& picture);
    bool removeBackgroundPicture();
    // Reads the file on a worker, then stores its picture; `backgroundPictureLoaded` tells
    // the outcome. A file that holds no picture changes nothing.
    void loadBackgroundPicture(const QString& path);
    bool isLoadingPicture() const { return loadingPicture_; }

    static QString fontErrorText();
    static QString fieldErrorText();
    static QString backgroundColorErrorText();
    static QString backgroundErrorText();

signals:
    void refused();
    void backgroundPictureLoaded(bool stored);

private:
    DatabaseDocument& document();
    // Stamps and announces an accepted change, or reports a refused one.
    bool finish(bool accepted, const QString& errorText);
    void pictureRead(const QImage& picture);

    UseSectionContext& section_;
    bool loadingPicture_ = false; // until its picture is stored or refused
};
