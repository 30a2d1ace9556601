#pragma once

#include "AppearanceController.h"
#include "ColoredView.h"
#include "FontChoice.h"

#include <QPointer>

#include <functional>

class ColoredButton;
class FontPanelButton;
class PictureWell;
class QButtonGroup;
class QCheckBox;
class QColorDialog;
class QComboBox;
class QLabel;
class QPropertyAnimation;
class QToolButton;
class UseSectionContext;

// The panel below the card list with the card form's look: label and value fonts, colours and
// shadows, field edges, and the background. It mirrors what the store holds (`loadFromStore`)
// and hands every change to its `AppearanceController`. The section places the panel below
// its card list and `panelButton()` where the user reaches it; the panel opens by growing
// from the bottom, so the card list above gives up the room.
class AppearancePanel : public ColoredView {
    Q_OBJECT
public:
    explicit AppearancePanel(UseSectionContext& section, QWidget* parent = nullptr);
    ~AppearancePanel() override;

    AppearanceController& controller() { return controller_; }
    // The open/close button; the section puts it in its own bar (it then owns it).
    FontPanelButton* panelButton() const;

    // Refills every control from the store (at each load of the database).
    void loadFromStore();
    // The panel can be opened only when enabled; disabling closes it.
    void enableFontButton(bool enabled);
    // The record table is shown: the panel can not be opened there.
    void setListView(bool listView);
    bool isOpen() const { return open_; }
    void hideShowFontBackgroundSettings();

    // The actions of the controls, also for the section's menus and for tests.
    void chooseFamily(AppearanceController::Side side, const QString& family);
    void chooseStyle(AppearanceController::Side side, int style);
    void chooseSize(AppearanceController::Side side, int size);
    void colorChosen(AppearanceController::Color which, const QColor& color);
    void shadowChecked(AppearanceController::Side side, bool on);
    // `hidden`: the check box "hide field edges" is on.
    void fieldEdgesChecked(bool hidden);
    void defaultAction(AppearanceController::Side side);
    // 0 the default look, 1 colour, 2 picture.
    void backgroundModeChosen(int mode);
    void backgroundColorChosen(const QColor& color);
    void chooseBackgroundPicture();
    void removeBackgroundPicture();
    void backgroundPictureDropped(const QImage& picture);

    // What the controls show, for tests and the section.
    const FontChoice& fontChoice(AppearanceController::Side side) const;
    QColor shownColor(AppearanceController::Color which) const;
    bool shadowShown(AppearanceController::Side side) const;
    bool fieldEdgesHiddenShown() const;
    int backgroundModeShown() const;
    QColor backgroundColorShown() const;
    QImage backgroundPictureShown() const;

    // Answers the open panel for a background picture in tests; nullptr restores the dialog.
    static void setFileChooserOverride(std::function<QString()> chooser);

signals:
    void openChanged(bool open);

private:
    struct FontControls {
        QComboBox* family = nullptr;
        QComboBox* style = nullptr;
        QComboBox* size = nullptr;
        ColoredButton* color = nullptr;
        QCheckBox* shadow = nullptr;
        ColoredButton* shadowColor = nullptr;
        FontChoice choice;
    };

    // Makes the controls, filled from the store, unless they are made.
    void ensureControls() const;
    void buildControls();
    QWidget* buildFontRow(const QString& title, AppearanceController::Side side);
    QWidget* buildBackgroundRow();
    FontControls& controls(AppearanceController::Side side);
    const FontControls& controls(AppearanceController::Side side) const;
    ColoredButton* colorButton(AppearanceController::Color which) const;
    void fillFontControls(FontControls& controls, const std::optional<FontValue>& font);
    void showFontChoice(FontControls& controls);
    void applyFontChoice(AppearanceController::Side side);
    void openColorPanel(ColoredButton* button, std::function<void(const QColor&)> chosen);
    void updateBackground();
    void animateTo(bool open);

    UseSectionContext& section_;
    AppearanceController controller_;
    FontControls labels_;
    FontControls values_;
    QCheckBox* fieldEdges_ = nullptr;
    QButtonGroup* backgroundModeRadio_ = nullptr;
    ColoredButton* backgroundColorButton_ = nullptr;
    PictureWell* backgroundImageWell_ = nullptr;
    QLabel* backgroundImageCaption_ = nullptr;
    QToolButton* backgroundImagePopup_ = nullptr;
    QPointer<QColorDialog> colorPanel_;
    QPointer<FontPanelButton> button_;
    QPropertyAnimation* animation_ = nullptr;
    int backgroundMode_ = 0;
    bool open_ = false;
    bool built_ = false;
};
