/*
 * Shows the card form's look in a panel that slides open under its toolbar button, and sends every
 * edit to an AppearanceController it owns. The controls are built only on the first open or the
 * first query. loadFromStore() fills them from the store, and it runs again whenever the
 * controller emits `refused`, so a refused edit snaps back to the stored value. Each action
 * updates its control only after the controller accepts it. Opening and closing animate
 * `maximumHeight` between 0 and the size hint, and a closed panel ends up hidden. Tests can
 * replace the picture chooser with setFileChooserOverride.
 */
#include "AppearancePanel.h"

#include "ColoredButton.h"
#include "DatabaseDocument.h"
#include "DialogFolders.h"
#include "FontPanelButton.h"
#include "MenuChoice.h"
#include "ModalChild.h"
#include "PictureWell.h"
#include "UseSectionContext.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Side = AppearanceController::Side;
using Color = AppearanceController::Color;

constexpr int kAnimationMs = 300;

// One chooser for every panel in the process; while it is empty, the real file dialog is used.
std::function<QString()>& fileChooserOverride()
{
    static std::function<QString()> chooser;
    return chooser;
}

// The closed pop-ups show small text in the program's default face.
QFont smallFont()
{
    return FontCatalogue::system().font(FontCatalogue::defaultFamily(), 0, 9);
}

} // namespace

void AppearancePanel::setFileChooserOverride(std::function<QString()> chooser)
{
    fileChooserOverride() = std::move(chooser);
}

AppearancePanel::AppearancePanel(UseSectionContext& section, QWidget* parent)
    : ColoredView(parent), section_(section), controller_(section)
{
    // Qt's darker(106) divides the brightness by 1.06, so the panel is a shade darker than a
    // window.
    setColor(QApplication::palette().color(QPalette::Window).darker(106));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    // The controls are made when first needed (the panel opens, or is asked what it shows):
    // most windows never open it, and the font lists alone are large.

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The panel starts closed: zero height, then hidden once the animation below finishes.
    setMaximumHeight(0);
    animation_ = new QPropertyAnimation(this, "maximumHeight", this);
    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(QEasingCurve::InQuad);
    // A closed panel is hidden, so that the keyboard can not reach its controls.
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        if (!open_)
            hide();
    });
    hide();

    // Has no parent so that the section can place it in its own bar; the destructor deletes it
    // only if nothing adopted it.
    button_ = new FontPanelButton;
    connect(button_, &QToolButton::clicked, this, &AppearancePanel::hideShowFontBackgroundSettings);

    connect(&controller_, &AppearanceController::refused, this, &AppearancePanel::loadFromStore);
    // Runs for stored and refused pictures alike, and shows whatever the store now holds. The
    // controls are built first because a file can be dropped before the panel has ever been built.
    connect(&controller_, &AppearanceController::backgroundPictureLoaded, this, [this] {
        ensureControls();
        backgroundImageWell_->setPicture(
            section_.document().store().appearance().getBackgroundImage());
    });
}

void AppearancePanel::ensureControls() const
{
    // The const query methods need this too; building changes only widgets, not what the panel
    // reports.
    if (!built_)
        const_cast<AppearancePanel*>(this)->buildControls();
}

void AppearancePanel::buildControls()
{
    // Set first: loadFromStore at the end returns early while `built_` is false, and this also
    // keeps ensureControls from building a second time.
    built_ = true;
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(buildFontRow(tr("Labels:"), Side::Labels));
    box->addWidget(buildFontRow(tr("Values:"), Side::Values));
    fieldEdges_ = new QCheckBox(tr("Hide field edges"), this);
    connect(fieldEdges_, &QCheckBox::clicked, this, &AppearancePanel::fieldEdgesChecked);
    box->addWidget(fieldEdges_);
    box->addWidget(buildBackgroundRow());
    // Made inside the hidden panel of a shown window, they would stay hidden when it opens and
    // leave it no height to open to.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (!control->isWindow() && !control->testAttribute(Qt::WA_WState_ExplicitShowHide))
            control->setVisible(true);
    }
    loadFromStore();
}

AppearancePanel::~AppearancePanel()
{
    if (button_ && !button_->parent())
        delete button_;
}

FontPanelButton* AppearancePanel::panelButton() const
{
    return button_;
}

QWidget* AppearancePanel::buildFontRow(const QString& title, Side side)
{
    auto* row = new QWidget(this);
    // A reference into `labels_` or `values_`, so the widgets made below stay reachable through
    // controls(side).
    FontControls& c = controls(side);

    c.family = new QComboBox(row);
    c.family->setFont(smallFont());
    c.family->setMaxVisibleItems(20);
    for (const QString& family : FontCatalogue::system().families()) {
        c.family->addItem(family);
        // Each family's entry is given a font of that family in the font role, so the list
        // previews the faces.
        c.family->setItemData(c.family->count() - 1, FontCatalogue::system().font(family, 0, 10),
                              Qt::FontRole);
    }
    c.style = new QComboBox(row);
    c.size = new QComboBox(row);
    for (QComboBox* box : {c.style, c.size})
        box->setFont(smallFont());
    // `activated` fires only for user choices, so showFontChoice refilling these boxes does not
    // call back into the choose methods.
    connect(c.family, &QComboBox::activated, this, [this, side](int index) {
        chooseFamily(side, controls(side).family->itemText(index));
    });
    connect(c.style, &QComboBox::activated, this,
            [this, side](int index) { chooseStyle(side, index); });
    connect(c.size, &QComboBox::activated, this,
            [this, side](int index) { chooseSize(side, index); });

    const Color textColor = side == Side::Labels ? Color::Label : Color::Text;
    const Color shadowColor = side == Side::Labels ? Color::LabelShadow : Color::TextShadow;
    c.color = new ColoredButton(row);
    c.color->setToolTip(tr("Color"));
    // The button is looked up again through controls(side) when clicked, rather than captured.
    connect(c.color, &QPushButton::clicked, this, [this, side, textColor] {
        openColorPanel(controls(side).color,
                       [this, textColor](const QColor& color) { colorChosen(textColor, color); });
    });
    c.shadow = new QCheckBox(tr("Shadow"), row);
    connect(c.shadow, &QCheckBox::clicked, this,
            [this, side](bool on) { shadowChecked(side, on); });
    c.shadowColor = new ColoredButton(row);
    c.shadowColor->setToolTip(tr("Shadow color"));
    connect(c.shadowColor, &QPushButton::clicked, this, [this, side, shadowColor] {
        openColorPanel(controls(side).shadowColor, [this, shadowColor](const QColor& color) {
            colorChosen(shadowColor, color);
        });
    });
    auto* defaults = new QPushButton(tr("Default"), row);
    connect(defaults, &QPushButton::clicked, this, [this, side] { defaultAction(side); });

    // Narrow enough for the card list it sits under: the title with Default, the family on a
    // line of its own, then style and size, then the colours.
    for (QComboBox* box : {c.family, c.style, c.size}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // The family box keeps room for 12 characters and the style and size boxes 4, which keeps
        // the row narrow.
        box->setMinimumContentsLength(box == c.family ? 12 : 4);
    }
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(2);
    layout->addWidget(new QLabel(title, row), 0, 0);
    layout->addWidget(defaults, 0, 1, Qt::AlignRight);
    layout->addWidget(c.family, 1, 0, 1, 2);
    layout->addWidget(c.style, 2, 0);
    layout->addWidget(c.size, 2, 1);
    auto* colors = new QHBoxLayout;
    colors->setSpacing(4);
    colors->addWidget(c.color);
    colors->addWidget(c.shadow);
    colors->addWidget(c.shadowColor);
    colors->addStretch(1);
    layout->addLayout(colors, 3, 0, 1, 2);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 2);
    return row;
}

QWidget* AppearancePanel::buildBackgroundRow()
{
    auto* row = new QWidget(this);
    // One line per kind of background, each with its own controls beside it.
    auto* layout = new QGridLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(2);
    layout->addWidget(new QLabel(tr("Background:"), row), 0, 0, 1, 3);
    backgroundModeRadio_ = new QButtonGroup(row);
    const QStringList titles{tr("Default"), tr("Color"), tr("Picture")};
    for (int mode = 0; mode < titles.size(); ++mode) {
        auto* radio = new QRadioButton(titles.at(mode), row);
        // Button ids run 1 to 3 and a mode is its id minus 1; for example, "Picture" is id 3,
        // which is mode 2.
        backgroundModeRadio_->addButton(radio, mode + 1);
        layout->addWidget(radio, mode + 1, 0, Qt::AlignTop);
    }
    connect(backgroundModeRadio_, &QButtonGroup::idClicked, this,
            [this](int tag) { backgroundModeChosen(tag - 1); });

    backgroundColorButton_ = new ColoredButton(row);
    backgroundColorButton_->setToolTip(tr("Background color"));
    connect(backgroundColorButton_, &QPushButton::clicked, this, [this] {
        openColorPanel(backgroundColorButton_,
                       [this](const QColor& color) { backgroundColorChosen(color); });
    });
    // Row 2 is the "Color" radio's line; rows 3 to 5 below hold the picture's menu, well and
    // caption beside "Picture".
    layout->addWidget(backgroundColorButton_, 2, 1, Qt::AlignLeft);

    // The picture's well and caption go under its line, its menu beside it.
    backgroundImageWell_ = new PictureWell(row);
    backgroundImageWell_->setFixedSize(72, 48);
    connect(backgroundImageWell_, &PictureWell::pictureDropped, this,
            &AppearancePanel::backgroundPictureDropped);
    // A dropped file goes straight to the controller's worker load; the constructor's handler then
    // refreshes the well.
    connect(backgroundImageWell_, &PictureWell::fileDropped, &controller_,
            &AppearanceController::loadBackgroundPicture);
    connect(backgroundImageWell_, &PictureWell::pictureRemoved, this,
            &AppearancePanel::removeBackgroundPicture);
    layout->addWidget(backgroundImageWell_, 4, 1, Qt::AlignLeft | Qt::AlignTop);
    backgroundImageCaption_ = new QLabel(tr("Drop a picture"), row);
    layout->addWidget(backgroundImageCaption_, 5, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);

    backgroundImagePopup_ = new QToolButton(row);
    backgroundImagePopup_->setText(tr("Picture"));
    backgroundImagePopup_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(backgroundImagePopup_);
    MenuChoice::add(menu, tr("Choose…"), this, [this] { chooseBackgroundPicture(); });
    MenuChoice::add(menu, tr("Remove"), this, [this] { removeBackgroundPicture(); });
    backgroundImagePopup_->setMenu(menu);
    layout->addWidget(backgroundImagePopup_, 3, 1, Qt::AlignLeft | Qt::AlignTop);
    layout->setColumnStretch(2, 1);
    return row;
}

AppearancePanel::FontControls& AppearancePanel::controls(Side side)
{
    return side == Side::Labels ? labels_ : values_;
}

const AppearancePanel::FontControls& AppearancePanel::controls(Side side) const
{
    return side == Side::Labels ? labels_ : values_;
}

ColoredButton* AppearancePanel::colorButton(Color which) const
{
    switch (which) {
    case Color::Label:
        return labels_.color;
    case Color::Text:
        return values_.color;
    case Color::LabelShadow:
        return labels_.shadowColor;
    case Color::TextShadow:
        return values_.shadowColor;
    }
    return nullptr;
}

// --- Filling ---------------------------------------------------------------------------------

void AppearancePanel::loadFromStore()
{
    // Controls not made yet read the store when they are.
    if (!built_)
        return;
    const DBManager& store = section_.document().store();
    fillFontControls(values_, store.appearance().getTextFont());
    fillFontControls(labels_, store.appearance().getLabelFont());
    labels_.shadow->setChecked(store.appearance().getLabelShadow());
    labels_.shadowColor->setRectColor(store.appearance().getLabelShadowColor());
    values_.shadow->setChecked(store.appearance().getTextShadow());
    values_.shadowColor->setRectColor(store.appearance().getTextShadowColor());
    values_.color->setRectColor(store.appearance().getTextColor());
    labels_.color->setRectColor(store.appearance().getLabelColor());
    // The box is labelled "Hide field edges", so it shows the inverse of the stored flag.
    fieldEdges_->setChecked(!store.appearance().getFieldEdges());
    backgroundMode_ = int(store.appearance().getBackgroundMode());
    // A stored mode outside 0 to 2 has no button, and the radios keep what they showed.
    if (QAbstractButton* radio = backgroundModeRadio_->button(backgroundMode_ + 1))
        radio->setChecked(true);
    backgroundColorButton_->setRectColor(store.appearance().getBackgroundColor());
    backgroundImageWell_->setPicture(store.appearance().getBackgroundImage());
    updateBackground();
}

void AppearancePanel::fillFontControls(FontControls& c, const std::optional<FontValue>& font)
{
    c.choice = FontChoice::forStoredFont(FontCatalogue::system(), font);
    showFontChoice(c);
}

void AppearancePanel::showFontChoice(FontControls& c)
{
    // Blocks every signal of the three boxes, not only `activated`, while they are cleared and
    // refilled.
    const QSignalBlocker blockFamily(c.family);
    const QSignalBlocker blockStyle(c.style);
    const QSignalBlocker blockSize(c.size);
    // A family missing from the list gives index -1, which leaves the box with no current item.
    c.family->setCurrentIndex(c.family->findText(c.choice.family));
    c.style->clear();
    c.style->addItems(c.choice.styles);
    c.style->setCurrentIndex(c.choice.style);
    c.size->clear();
    c.size->addItems(c.choice.sizes);
    c.size->setCurrentIndex(c.choice.size);
}

void AppearancePanel::updateBackground()
{
    // An unknown mode leaves every background control as it was.
    if (backgroundMode_ < 0 || backgroundMode_ > 2)
        return;
    // For example, mode 1 shows only the colour button, mode 2 only the picture's well, caption
    // and menu, and mode 0 none of them.
    const bool picture = backgroundMode_ == 2;
    backgroundImageWell_->setVisible(picture);
    backgroundImageCaption_->setVisible(picture);
    backgroundImagePopup_->setVisible(picture);
    backgroundColorButton_->setVisible(backgroundMode_ == 1);
}

// --- Actions ---------------------------------------------------------------------------------

void AppearancePanel::applyFontChoice(Side side)
{
    // The choice's family with its current style and size indexes is turned into the FontValue to
    // store.
    controller_.setFont(side, controls(side).choice.value(FontCatalogue::system()));
}

void AppearancePanel::chooseFamily(Side side, const QString& family)
{
    ensureControls();
    FontControls& c = controls(side);
    if (!FontCatalogue::system().hasFamily(family))
        return;
    // Recomputes the style and size lists for the new family; showFontChoice then refills the
    // boxes from them.
    c.choice = c.choice.withFamily(FontCatalogue::system(), family);
    showFontChoice(c);
    applyFontChoice(side);
}

void AppearancePanel::chooseStyle(Side side, int style)
{
    ensureControls();
    FontControls& c = controls(side);
    // Indexes come from the boxes, but an out-of-range one is still ignored rather than stored.
    if (style < 0 || style >= c.choice.styles.size())
        return;
    c.choice.style = style;
    showFontChoice(c);
    applyFontChoice(side);
}

void AppearancePanel::chooseSize(Side side, int size)
{
    ensureControls();
    FontControls& c = controls(side);
    if (size < 0 || size >= c.choice.sizes.size())
        return;
    c.choice.size = size;
    showFontChoice(c);
    applyFontChoice(side);
}

void AppearancePanel::colorChosen(Color which, const QColor& color)
{
    ensureControls();
    // Colour buttons change only when the controller accepts, so a disabled panel has nothing to
    // restore.
    if (!button_->isPanelEnabled())
        return;
    if (controller_.setColor(which, color))
        colorButton(which)->setRectColor(color.toRgb());
}

void AppearancePanel::shadowChecked(Side side, bool on)
{
    ensureControls();
    // The click has already toggled the box, so reloading the store puts it back.
    if (!button_->isPanelEnabled()) {
        loadFromStore();
        return;
    }
    controls(side).shadow->setChecked(on);
    // A refusal emits `refused`, and loadFromStore then unchecks or rechecks the box.
    controller_.setShadow(side, on);
}

void AppearancePanel::fieldEdgesChecked(bool hidden)
{
    ensureControls();
    if (!button_->isPanelEnabled()) {
        loadFromStore();
        return;
    }
    fieldEdges_->setChecked(hidden);
    // The stored flag means the edges are drawn, which is the opposite of the box.
    controller_.setFieldEdges(!hidden);
}

void AppearancePanel::defaultAction(Side side)
{
    ensureControls();
    if (!button_->isPanelEnabled())
        return;
    controller_.applyDefaults(side);
    // The chain may stop partway, so the controls are reloaded to show what each step actually
    // stored.
    loadFromStore();
}

void AppearancePanel::backgroundModeChosen(int mode)
{
    ensureControls();
    // The radio and mode are shown at once; on refusal, the `refused` handler has already reset
    // both to the store by the time setBackgroundMode returns.
    backgroundMode_ = mode;
    if (QAbstractButton* radio = backgroundModeRadio_->button(mode + 1))
        radio->setChecked(true);
    if (controller_.setBackgroundMode(mode))
        updateBackground();
}

void AppearancePanel::backgroundColorChosen(const QColor& color)
{
    ensureControls();
    if (controller_.setBackgroundColor(color))
        backgroundColorButton_->setRectColor(color.toRgb());
}

void AppearancePanel::chooseBackgroundPicture()
{
    // The window may close (from a queued call) while the chooser is up.
    const QPointer<AppearancePanel> self(this);
    QString path;
    if (fileChooserOverride()) {
        path = fileChooserOverride()();
    } else {
        const ModalChild<QFileDialog> dialog(
            new QFileDialog(section_.hostWindow(), tr("Choose Background"), QString(),
                            tr("Images (*.tiff *.png *.jpg *.jpeg *.tif *.gif)")));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setDirectory(DialogFolders::startFolder(DialogFolders::Kind::Picture));
        if (dialog->exec() == QDialog::Accepted && dialog) {
            path = dialog->selectedFiles().value(0);
            DialogFolders::remember(DialogFolders::Kind::Picture, path);
        }
    }
    // A cancelled chooser gives an empty path, and nothing is loaded.
    if (self && !path.isEmpty())
        controller_.loadBackgroundPicture(path);
}

void AppearancePanel::removeBackgroundPicture()
{
    ensureControls();
    if (controller_.removeBackgroundPicture())
        backgroundImageWell_->setPicture(QImage());
}

void AppearancePanel::backgroundPictureDropped(const QImage& picture)
{
    ensureControls();
    if (controller_.setDroppedBackgroundPicture(picture))
        backgroundImageWell_->setPicture(
            section_.document().store().appearance().getBackgroundImage());
}

void AppearancePanel::openColorPanel(ColoredButton* button,
                                     std::function<void(const QColor&)> chosen)
{
    // Commits a pending form or table edit before the colour panel opens.
    section_.commitPendingEdit();
    // One colour dialog is made on first use and reused for every colour button.
    if (!colorPanel_) {
        colorPanel_ = new QColorDialog(this);
        colorPanel_->setOption(QColorDialog::ShowAlphaChannel, false);
    }
    // Drops the previous button's handler, so the colour goes only to the button that opened the
    // panel last.
    colorPanel_->disconnect(this);
    colorPanel_->setCurrentColor(button->rectColor());
    connect(colorPanel_, &QColorDialog::colorSelected, this, std::move(chosen));
    // Non-modal: `colorSelected` reaches the handler whenever the user confirms.
    colorPanel_->show();
    colorPanel_->raise();
}

// --- Opening and closing ---------------------------------------------------------------------

void AppearancePanel::enableFontButton(bool enabled)
{
    button_->setPanelEnabled(enabled);
    // Disabling the button also closes an open panel.
    if (!enabled && open_)
        hideShowFontBackgroundSettings();
}

void AppearancePanel::setListView(bool listView)
{
    button_->setListView(listView);
    // Switching to the list view closes an open panel.
    if (listView && open_)
        hideShowFontBackgroundSettings();
}

void AppearancePanel::hideShowFontBackgroundSettings()
{
    section_.commitPendingEdit();
    animateTo(!open_);
}

void AppearancePanel::animateTo(bool open)
{
    // The `finished` handler reads `open_` to decide whether to hide.
    open_ = open;
    {
        // Stops the button's own signals while its state is set from here.
        const QSignalBlocker block(button_);
        button_->setChecked(open);
    }
    // Because the start value is the current height, a reversal mid-slide continues from there;
    // for example, closing at 60 animates from 60 to 0.
    animation_->stop();
    if (open) {
        // Built and shown before sizeHint() is read, so the target height includes the controls.
        ensureControls();
        show();
    }
    animation_->setStartValue(maximumHeight());
    animation_->setEndValue(open ? sizeHint().height() : 0);
    animation_->start();
    emit openChanged(open);
}

// --- What is shown ---------------------------------------------------------------------------

const FontChoice& AppearancePanel::fontChoice(Side side) const
{
    // Building here fills the controls from the store, so a query on an unopened panel still
    // reports stored values.
    ensureControls();
    return controls(side).choice;
}

QColor AppearancePanel::shownColor(Color which) const
{
    ensureControls();
    return colorButton(which)->rectColor();
}

bool AppearancePanel::shadowShown(Side side) const
{
    ensureControls();
    return controls(side).shadow->isChecked();
}

bool AppearancePanel::fieldEdgesHiddenShown() const
{
    ensureControls();
    return fieldEdges_->isChecked();
}

int AppearancePanel::backgroundModeShown() const
{
    ensureControls();
    // With no radio checked, checkedId() is -1, which gives -2 here.
    return backgroundModeRadio_->checkedId() - 1;
}

QColor AppearancePanel::backgroundColorShown() const
{
    ensureControls();
    return backgroundColorButton_->rectColor();
}

QImage AppearancePanel::backgroundPictureShown() const
{
    ensureControls();
    return backgroundImageWell_->picture();
}

#include "moc_AppearancePanel.cpp"
