/*
 * Builds the console request's whole widget tree in the constructor and then lets callers read and
 * change it by object name. Names are resolved through element(), which notes an unknown name and
 * returns null, and most methods then do nothing or return an empty answer. User input travels the
 * other way: connectActions ties the buttons, popups and address field to controller methods
 * through a weak pointer. Four overlapping panels share one grid cell, and showPanel decides from
 * two flags kept on each whether it is seen and which lies on top.
 */
#include "app/console/ConsoleRequestScreen.h"

#include "app/console/TSOutpostScreenSharingRequestViewController.h"
#include "app/foundation/LocalizedText.h"
#include "app/views/SessionViewControls.h"
#include "platform/AttributedString.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/NamedWidget.h"
#include "platform/ui/UrlOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tessera {

namespace {

// These two flags are kept apart so that hiding a panel and taking it out of the view do not undo
// each other. A panel is seen only while both are true.
const char* const PanelShown = "consolePanelShown";
const char* const PanelAttached = "consolePanelAttached";
// Holds a step's position, 1 to 5, by which setStep and step() find its button.
const char* const StepProperty = "consoleStep";
// Holds the number handed to the controller on a click. It is a different number from the step's
// position.
const char* const TagProperty = "consoleTag";

// The constructor looks each of these up and uses the result directly, so a name added here needs
// a widget of that name built before that loop.
const char* const panels[] = {"outpostContainerView", "outpostProgressStatusView", "errorView", "progressView"};

// The step buttons (they declare no meta-object of their own).
QList<TSProgressButton*> findProgressButtons(QWidget* root) {
    // findChildren selects by meta-object, so it can only narrow the search to QPushButton;
    // dynamic_cast then picks out the step buttons by their C++ type.
    QList<TSProgressButton*> found;
    for (QPushButton* candidate : root->findChildren<QPushButton*>())
        if (auto* step = dynamic_cast<TSProgressButton*>(candidate))
            found.append(step);
    return found;
}

// Tells setShown, isShown, attach and detach whether the two panel flags apply to a name. The
// match is exact and case-sensitive.
bool isPanel(const QString& name) {
    for (const char* panel : panels)
        if (name == QLatin1String(panel))
            return true;
    return false;
}

QPushButton* button(QWidget* parent, QLayout* layout, const char* name, const char* titleKey, int tag = 0) {
    auto* pushButton = platform::ui::namedWidget<QPushButton>(parent, name, layout);
    pushButton->setText(localizedText(QLatin1String(titleKey)));
    // A tag of 0 is not stored, yet reads the same later: an unset property is an invalid
    // QVariant, whose toInt() is 0.
    if (tag)
        pushButton->setProperty(TagProperty, tag);
    return pushButton;
}

QLabel* label(QWidget* parent, QLayout* layout, const char* name, const QString& text = QString()) {
    auto* shown = platform::ui::namedWidget<QLabel>(parent, name, layout);
    shown->setText(text);
    shown->setWordWrap(true);
    return shown;
}

QProgressBar* spinner(QWidget* parent, QLayout* layout, const char* name) {
    auto* bar = platform::ui::namedWidget<QProgressBar>(parent, name, layout);
    bar->setTextVisible(false);
    // A range of 0 to 1 draws an empty, still bar. setAnimating changes it to 0 to 0, which Qt
    // draws as a moving busy indicator.
    bar->setRange(0, 1);
    bar->setMaximumWidth(60);
    return bar;
}

// A choice heard by what it chooses, its current choice as the value (the
// desktop's screen reader otherwise names a combo box by its choice alone).
QComboBox* chooser(QWidget* parent, const char* name, const char* nameKey) {
    // The parent must already have its layout, as the widgets made by box() do.
    auto* choices = platform::ui::namedWidget<QComboBox>(parent, name, parent->layout());
    platform::Accessibility::nameByLabel(choices);
    choices->setAccessibleName(localizedText(QLatin1String(nameKey)));
    return choices;
}

// Makes a container that already has a layout, so its children can be given container->layout()
// straight away and moveInto can later add to it.
QWidget* box(QWidget* parent, QLayout* into, const char* name, bool horizontal) {
    auto* container = platform::ui::namedWidget<QWidget>(parent, name, into);
    // The cast gives both branches of the conditional a common type; a QHBoxLayout pointer and a
    // QVBoxLayout pointer have none by themselves.
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(container)) : new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    return container;
}

// Qt paints text from a different palette role in buttons, in input fields and elsewhere.
// setTextColour has to change the role that the widget really uses, or the colour would not show.
// QTextEdit also covers QTextBrowser.
QPalette::ColorRole textRole(QWidget* widget) {
    if (qobject_cast<QAbstractButton*>(widget))
        return QPalette::ButtonText;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
        return QPalette::Text;
    return QPalette::WindowText;
}

} // namespace

// Makes the root without a parent, so that a container can take it later. The object names given
// here are the interface of the other methods: renaming a widget means changing each place that
// asks for it. Within a panel, the order of creation is the order on the screen.
ConsoleRequestScreen::ConsoleRequestScreen() : root_(new QWidget) {
    mainQueue_.check("the console request's screens");
    root_->setObjectName(QStringLiteral("RightController"));
    auto* stack = new QGridLayout(root_);
    stack->setContentsMargins(12, 12, 12, 12);

    // The key panel: the console's images and launch, then the key's hand-over.
    auto* container = platform::ui::namedWidget(root_.data(), "outpostContainerView");
    // The panels all go into cell 0,0 and so lie over each other; showPanel settles which are
    // seen.
    stack->addWidget(container, 0, 0);
    auto* column = new QVBoxLayout(container);
    auto* images = box(container, column, "imageButtons", true);
    // Each draws its product's picture: the Mac, the handheld, the console's computer.
    // They show no title: each is heard by its product's.
    const struct {
        const char* name;
        const char* drawn;
        const char* titleKey;
    } products[] = {{"tesseraImageButton", "TS_OSX_Btn", "LOC_OSXButtonTitle"},
                    {"iOSImageButton", "TS_iOS_Btn", "LOC_iOSButtonTitle"},
                    {"outpostImageButton", "TS_Other_Btn", "LOC_OtherButtonTitle"}};
    for (const auto& product : products) {
        auto* button = platform::ui::namedWidget<TSSOptionButton>(images, product.name, images->layout());
        button->setFixedSize(96, 64);
        button->identifier = QLatin1String(product.drawn);
        button->setAccessibleName(localizedText(QLatin1String(product.titleKey)));
    }
    auto* launch = box(container, column, "launchView", true);
    QLabel* urlTitle = label(launch, launch->layout(), "outpostCustomerUrlTitle", localizedText(QStringLiteral("LOC_OutpostCustomerUrlTitle")));
    auto* url = platform::ui::namedWidget<QLineEdit>(launch, "outpostCustomerUrl", launch->layout());
    url->setReadOnly(true);
    // The buddy links the title to the field, so assistive tools can announce the read-only field
    // by it.
    urlTitle->setBuddy(url);
    button(launch, launch->layout(), "outpostRepConsoleLaunchButton", "LOC_OutpostLaunchRepConsole");
    // Starts hidden beside its twin. connectActions gives both the same action, so either can be
    // the one on show.
    button(launch, launch->layout(), "outpostRepConsoleLaunchButton2", "LOC_OutpostLaunchRepConsole")->hide();

    auto* modes = box(container, column, "modeView", true);
    auto* chatPlace = box(modes, modes->layout(), "chatButtonPlace", true);
    // Tags 100, 200 and 300 are what selectCommunicationMode receives. The buttons must be
    // checkable, since Qt ignores setChecked on others and setOn would have no effect. No button
    // group ties them together here, so checking one does not uncheck another.
    button(chatPlace, chatPlace->layout(), "chatButton", "LOC_OutpostChatTitle", 100)->setCheckable(true);
    auto* emailVoice = box(modes, modes->layout(), "emailVerbalContainerView", true);
    button(emailVoice, emailVoice->layout(), "emailButton", "LOC_OutpostEmailTitle", 200)->setCheckable(true);
    button(emailVoice, emailVoice->layout(), "verbalButton", "LOC_OutpostVerbalTitle", 300)->setCheckable(true);
    chooser(modes, "countriesPopupButton", "LOC_OutpostCountryAccessibleName");

    auto* chat = box(container, column, "baseChatView", false);
    chooser(chat, "chatLanguagesPopupButton", "LOC_OutpostLanguageAccessibleName");
    platform::ui::namedWidget<QTextEdit>(chat, "chatContentTextView", chat->layout())
        ->setAccessibleName(localizedText(QStringLiteral("LOC_OutpostChatTextAccessibleName")));
    auto* chatKey = box(chat, chat->layout(), "chatKeyRow", true);
    label(chatKey, chatKey->layout(), "chatSessionKeyField");
    label(chatKey, chatKey->layout(), "chatSessionKeyExpiryTime");
    button(chatKey, chatKey->layout(), "chatSessionKeyRefreshButton", "LOC_RefreshKeyTitle");
    spinner(chatKey, chatKey->layout(), "chatSessionKeyProgressIndicator");
    auto* chatButtons = box(chat, chat->layout(), "chatButtons", true);
    button(chatButtons, chatButtons->layout(), "chatCancelButton", "LOC_TSSCancelLabelTitle");
    button(chatButtons, chatButtons->layout(), "chatCopyButton", "LOC_OutpostCopyTitle");
    button(chatButtons, chatButtons->layout(), "chatAddToChatButton", "LOC_OutpostAddToChatTitle");

    auto* email = box(container, column, "baseEmailView", false);
    chooser(email, "emailLanguagesPopupButton", "LOC_OutpostLanguageAccessibleName");
    auto* address = box(email, email->layout(), "emailAddressRow", true);
    auto* addressField = platform::ui::namedWidget<QLineEdit>(address, "emailTextField", address->layout());
    addressField->setPlaceholderText(localizedText(QStringLiteral("LOC_EmailAddressPlaceHolder")));
    // The placeholder goes once something is typed; the name stays.
    addressField->setAccessibleName(addressField->placeholderText());
    button(address, address->layout(), "errorMailButton", "LOC_EmailAddressMandatoryTitle");
    auto* emailKey = box(email, email->layout(), "emailKeyRow", true);
    label(emailKey, emailKey->layout(), "emailSessionKeyField");
    label(emailKey, emailKey->layout(), "emailSessionKeyExpiryTime");
    button(emailKey, emailKey->layout(), "emailSessionKeyRefreshButton", "LOC_RefreshKeyTitle");
    spinner(emailKey, emailKey->layout(), "emailSessionKeyProgressIndicator");
    auto* emailButtons = box(email, email->layout(), "emailButtons", true);
    button(emailButtons, emailButtons->layout(), "emailCancelButton", "LOC_TSSCancelLabelTitle");
    button(emailButtons, emailButtons->layout(), "emailSendButton", "LOC_OutpostSendTitle");

    // The key block: in the voice panel, later on the progress screen.
    auto* keyHolder = box(container, column, "sessionKeyCoreContainerView", false);
    // The block is a box of its own inside the holder so that moveInto can take it elsewhere as
    // one piece. Only the holder is hidden at the end of the constructor; the block itself carries
    // no hidden mark and so can show once it lies in a visible container.
    auto* core = box(keyHolder, keyHolder->layout(), "sessionKeyCoreView", false);
    auto* dated = box(core, core->layout(), "sessionKeyDateExpireView", true);
    auto* keyField = label(dated, dated->layout(), "sessionKeyField");
    keyField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    keyField->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    label(dated, dated->layout(), "sessionExpiryTime");
    // Built with its text in place, so a caller only has to show or hide it.
    label(core, core->layout(), "sessionKeyExpireKeyView", localizedText(QStringLiteral("LOC_OutpostSessionKeyExpired")));
    auto* keyButtons = box(core, core->layout(), "sessionKeyButtons", true);
    button(keyButtons, keyButtons->layout(), "sessionKeyButton", "LOC_OutpostNewKeyTitle");
    button(keyButtons, keyButtons->layout(), "refreshSessionKeyButton", "LOC_RefreshKeyTitle");
    spinner(keyButtons, keyButtons->layout(), "refreshProgressIndicator");

    auto* done = box(container, column, "doneRow", true);
    label(done, done->layout(), "clickDoneStatusMessageLabel", localizedText(QStringLiteral("LOC_OutpostClickDoneMessage")));
    button(done, done->layout(), "doneButton", "LOC_DoneTitle");
    column->addStretch(1);

    // The five steps.
    auto* progress = platform::ui::namedWidget(root_.data(), "outpostProgressStatusView");
    stack->addWidget(progress, 0, 0);
    auto* progressColumn = new QVBoxLayout(progress);
    auto* steps = box(progress, progressColumn, "outpostProgressStatusContainerView", false);
    struct StepRow {
        const char* button;
        const char* caption;
        const char* titleKey;
        int tag;
    };
    // The row's position gives the step its number, while the tag is what a click reports. The
    // first row is step 1 with tag 200, the second is step 2 with tag 100. Moving a row therefore
    // changes which step setStep addresses, but not its click action.
    const StepRow rows[] = {
        {"launchOutpostProgressButtonState", "launchOutpostLabel", "LOC_OutpostLaunchTitle", 200},
        {"shareSessionKeyProgressButtonState", "shareSessionKeyLabel", "LOC_OutpostShareKeyTitle", 100},
        {"customerDownloadedProgressButtonState", "downloadStartedLabel", "LOC_OutpostCustomerDownloadedTitle", 300},
        {"customerLaunchingProgressButtonState", "customerLaunchingLabel", "LOC_OutpostCustomerLaunchingTitle", 800},
        {"customerJoinedProgressButtonState", "customerJoinedLabel", "LOC_OutpostCustomerJoinedTitle", 500},
    };
    int number = 1;
    auto* stepRow = box(steps, steps->layout(), "stepRow", true);
    for (const StepRow& row : rows) {
        // The five cells share one name, so element() cannot be used to reach a particular one;
        // the button and caption inside have names of their own.
        auto* cell = box(stepRow, stepRow->layout(), "stepCell", false);
        auto* stepButton = platform::ui::namedWidget<TSProgressButton>(cell, row.button, cell->layout());
        stepButton->setFixedSize(36, 36);
        stepButton->setProperty(TagProperty, row.tag);
        stepButton->setProperty(StepProperty, number++);
        label(cell, cell->layout(), row.caption, localizedText(QLatin1String(row.titleKey)));
        // The picture shows the step's state; the caption under it says which step it is.
        stepButton->setAccessibleName(localizedText(QLatin1String(row.titleKey)));
    }
    label(steps, steps->layout(), "customerOperatingSystemLabel");
    label(steps, steps->layout(), "sessionStatusLabel");
    label(progress, progressColumn, "outpostProgressStatusMessage");
    auto* progressButtons = box(progress, progressColumn, "progressButtons", true);
    button(progressButtons, progressButtons->layout(), "outpostProgressRelaunchButton", "LOC_OutpostLaunchRepConsole");
    button(progressButtons, progressButtons->layout(), "outpostProgressRelaunchButton2", "LOC_OutpostLaunchRepConsole")->hide();
    button(progressButtons, progressButtons->layout(), "progressNewKeyButton", "LOC_OutpostNewKeyTitle");
    // The tag lets cancel() tell this button from the chat and email cancel buttons, which have no
    // tag and report 0.
    button(progressButtons, progressButtons->layout(), "progressEndButton", "LOC_OutpostEndSessionTitle",
           TSOutpostScreenSharingRequestViewController::EndSheetTag);
    progressColumn->addStretch(1);

    // The error view.
    auto* error = platform::ui::namedWidget(root_.data(), "errorView");
    stack->addWidget(error, 0, 0);
    auto* errorColumn = new QVBoxLayout(error);
    auto* message = platform::ui::namedWidget<QTextBrowser>(error, "errorMessageField", errorColumn);
    // Otherwise the browser would follow a clicked link itself and replace the message with the
    // target. anchorClicked is still emitted and hands the link to the opener.
    message->setOpenLinks(false);
    QObject::connect(message, &QTextBrowser::anchorClicked, message, [](const QUrl& link) { platform::ui::UrlOpener::open(link); });
    auto* errorButtons = box(error, errorColumn, "errorButtons", true);
    // These are the tags that recoveryFor tells apart, so the two buttons must carry exactly these
    // constants.
    button(errorButtons, errorButtons->layout(), "errorCancelButton", "LOC_TSSCancelLabelTitle", console::CloseTag);
    button(errorButtons, errorButtons->layout(), "errorTryAgainButton", "LOC_TSTryAgain", console::TryAgainTag);

    // The busy overlay, on top.
    auto* busy = platform::ui::namedWidget(root_.data(), "progressView");
    // With an alignment the overlay takes its own size in the middle of the cell instead of
    // covering the whole of it.
    stack->addWidget(busy, 0, 0, Qt::AlignCenter);
    auto* busyColumn = new QVBoxLayout(busy);
    auto* indicator = spinner(busy, busyColumn, "progressIndicator");
    // Overrides the limit of 60 that spinner() has just set.
    indicator->setMaximumWidth(160);
    label(busy, busyColumn, "progressMessage");
    // A child widget paints no background by default, so the panel underneath would show through
    // the message.
    busy->setAutoFillBackground(true);

    // The key panel lies in the view from the start; the others come later.
    for (const char* panel : panels) {
        QWidget* widget = element(QLatin1String(panel));
        // All four start as shown, so a later attach() alone brings a panel up unless
        // setShown(name, false) came in between.
        widget->setProperty(PanelShown, true);
        widget->setProperty(PanelAttached, QLatin1String(panel) == QLatin1String("outpostContainerView"));
        showPanel(widget);
    }
    // (Done and its message show for a key read out by voice.)
    for (const char* hidden : {"baseChatView", "baseEmailView", "sessionKeyCoreContainerView", "doneButton",
                               "clickDoneStatusMessageLabel", "errorMailButton",
                               "chatSessionKeyProgressIndicator", "emailSessionKeyProgressIndicator"})
        element(QLatin1String(hidden))->hide();
}

ConsoleRequestScreen::~ConsoleRequestScreen() {
    // A root that has a parent is left alone, because Qt deletes a widget's children along with it
    // and a second delete would be an error. A null root_ is skipped.
    mainQueue_.check("the console request's screens");
    // A view that no container took is the screen's own.
    if (root_ && !root_->parent())
        delete root_.data();
}

// The search covers the whole tree below the root, so a widget is still found after moveInto has
// given it another parent. Callers must expect null, both for an unknown name and once the root
// has gone.
QWidget* ConsoleRequestScreen::element(const QString& name) const {
    if (!root_)
        return nullptr;
    // findChild looks at descendants only, so the root's own name needs this test.
    if (name == root_->objectName())
        return root_;
    QWidget* found = root_->findChild<QWidget*>(name);
    // The name is kept in missing_, so that a lookup that came to nothing leaves a trace although
    // the caller carries on.
    if (!found)
        missing_.insert(name);
    return found;
}

void ConsoleRequestScreen::showPanel(QWidget* panel) {
    // Has to run after every change of either flag. For example, setShown("errorView", true) on a
    // detached panel stores the flag but keeps it hidden; the attach that follows makes both true
    // and shows it.
    panel->setVisible(panel->property(PanelShown).toBool() && panel->property(PanelAttached).toBool());
    // isVisible() also needs visible ancestors, so nothing is raised while the screen itself is
    // not on view. Raising puts the panel changed last over the others in the shared cell.
    if (panel->isVisible())
        panel->raise();
    // The panel just raised may now cover the busy overlay, so the overlay is raised again after
    // it.
    if (QWidget* busy = element(QStringLiteral("progressView")); busy && busy->isVisible())
        busy->raise();
}

// Every call adds a further set of connections, so calling it twice would run each action twice
// per click. The controller is held weakly: the screen does not keep it alive, and once it has
// gone the input has no effect.
void ConsoleRequestScreen::connectActions(const std::weak_ptr<TSOutpostScreenSharingRequestViewController>& controller) {
    mainQueue_.check("the console request's screens");
    using Controller = TSOutpostScreenSharingRequestViewController;
    const auto on = [this, controller](const char* name, std::function<void(Controller&, int tag)> action) {
        auto* clickable = qobject_cast<QAbstractButton*>(element(QLatin1String(name)));
        if (!clickable)
            return;
        // The button is also the connection's context, so the connection ends with it. The locked
        // pointer keeps the controller alive until the action returns, even if the action drops
        // its last other owner. The tag is read at the click, not when connecting.
        QObject::connect(clickable, &QAbstractButton::clicked, clickable, [controller, action, clickable] {
            if (const auto self = controller.lock())
                action(*self, clickable->property(TagProperty).toInt());
        });
    };
    for (const char* mode : {"chatButton", "emailButton", "verbalButton"})
        on(mode, [](Controller& self, int tag) { self.selectCommunicationMode(tag); });
    for (const char* launch : {"outpostRepConsoleLaunchButton", "outpostRepConsoleLaunchButton2", "outpostProgressRelaunchButton",
                               "outpostProgressRelaunchButton2"})
        on(launch, [](Controller& self, int) { self.launchRepConsole(); });
    for (const char* refresh : {"refreshSessionKeyButton", "chatSessionKeyRefreshButton", "emailSessionKeyRefreshButton"})
        on(refresh, [](Controller& self, int) { self.refreshSessionKey(); });
    for (const char* step : {"launchOutpostProgressButtonState", "shareSessionKeyProgressButtonState", "customerDownloadedProgressButtonState",
                             "customerLaunchingProgressButtonState", "customerJoinedProgressButtonState"})
        on(step, [](Controller& self, int tag) { self.outpostProgressStatusAction(tag); });
    // The tag is 0 for the first two and EndSheetTag for the last.
    for (const char* cancel : {"chatCancelButton", "emailCancelButton", "progressEndButton"})
        on(cancel, [](Controller& self, int tag) { self.cancel(tag); });
    for (const char* errorButton : {"errorCancelButton", "errorTryAgainButton"})
        on(errorButton, [](Controller& self, int tag) { self.errorTryAgainAction(tag); });
    on("doneButton", [](Controller& self, int) { self.fetchSessionKeyDoneAction(); });
    on("sessionKeyButton", [](Controller& self, int) { self.newKey(); });
    on("progressNewKeyButton", [](Controller& self, int) { self.newKey(); });
    on("chatCopyButton", [](Controller& self, int) { self.outpostCopyChat(); });
    on("chatAddToChatButton", [](Controller& self, int) { self.outpostAddToChat(); });
    on("emailSendButton", [](Controller& self, int) { self.sendEmail(); });
    const auto popup = [this, controller](const char* name, std::function<void(Controller&)> action) {
        auto* combo = qobject_cast<QComboBox*>(element(QLatin1String(name)));
        // activated comes from a choice made by the user, not from setCurrentIndex. setItems and
        // selectItem can therefore change a popup without calling back into the controller.
        QObject::connect(combo, &QComboBox::activated, combo, [controller, action] {
            if (const auto self = controller.lock())
                action(*self);
        });
    };
    popup("countriesPopupButton", [](Controller& self) { self.countriesPopUpButtonAction(); });
    popup("chatLanguagesPopupButton", [](Controller& self) { self.languagesPopUpButtonAction(); });
    popup("emailLanguagesPopupButton", [](Controller& self) { self.languagesPopUpButtonAction(); });
    auto* address = qobject_cast<QLineEdit*>(element(QStringLiteral("emailTextField")));
    // textEdited is likewise limited to typing by the user, so setText on this field does not
    // report a change to the controller.
    QObject::connect(address, &QLineEdit::textEdited, address, [controller] {
        if (const auto self = controller.lock())
            self->emailTextDidChange();
    });
}

void ConsoleRequestScreen::setShown(const QString& name, bool shown) {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    if (!widget)
        return;
    // A panel must not be made visible directly: that would show one that is detached. Storing the
    // wish and letting showPanel decide keeps the two flags in force.
    if (isPanel(name)) {
        widget->setProperty(PanelShown, shown);
        showPanel(widget);
        return;
    }
    widget->setVisible(shown);
}

bool ConsoleRequestScreen::isShown(const QString& name) const {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    if (!widget)
        return false;
    // Both branches give the widget's own setting, not whether it can be seen now. A panel set to
    // shown counts as shown even while detached, and isHidden() ignores hidden parents, where
    // isVisible() would be false until the window is open.
    return isPanel(name) ? widget->property(PanelShown).toBool() : !widget->isHidden();
}

void ConsoleRequestScreen::setEnabled(const QString& name, bool enabled) {
    mainQueue_.check("the console request's screens");
    if (QWidget* widget = element(name))
        widget->setEnabled(enabled);
}

bool ConsoleRequestScreen::isEnabled(const QString& name) const {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    // Qt also reports a widget as disabled when one of its ancestors is, so this can be false
    // without a setEnabled call on the name itself.
    return widget && widget->isEnabled();
}

void ConsoleRequestScreen::setText(const QString& name, const QString& text) {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    // The kind of widget selects the setter. qobject_cast of null is null, so an unknown name
    // passes through the chain without effect, as does a widget of another kind, such as a combo
    // box.
    if (auto* shown = qobject_cast<QLabel*>(widget))
        shown->setText(text);
    else if (auto* field = qobject_cast<QLineEdit*>(widget))
        field->setText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(widget))
        edit->setPlainText(text);
    else if (auto* pushButton = qobject_cast<QAbstractButton*>(widget))
        pushButton->setText(text);
}

// Counterpart of setText with the same order of kinds. An empty result can mean an empty text, an
// unknown name or a kind without text here. A text edit gives its plain text, without formatting
// or link targets.
QString ConsoleRequestScreen::text(const QString& name) const {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    if (auto* shown = qobject_cast<QLabel*>(widget))
        return shown->text();
    if (auto* field = qobject_cast<QLineEdit*>(widget))
        return field->text();
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* pushButton = qobject_cast<QAbstractButton*>(widget))
        return pushButton->text();
    return QString();
}

void ConsoleRequestScreen::setTextColour(const QString& name, const QColor& colour) {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    if (!widget)
        return;
    // Works on a copy of the palette and changes one role in it, so the widget's other colours
    // stay as they are.
    QPalette palette = widget->palette();
    const QPalette::ColorRole role = textRole(widget);
    // A step's green or grey, the expired key's colour: as near to it as
    // stands out of what lies under the text, in either palette.
    const QPalette::ColorRole under = role == QPalette::ButtonText ? QPalette::Button
                                      : role == QPalette::Text     ? QPalette::Base
                                                                   : QPalette::Window;
    // An invalid colour is the way back: it restores the application palette's colour for this
    // role. A valid one is first adjusted against the background found above.
    palette.setColor(role, colour.isValid() ? platform::ui::legibleOn(palette.color(under), colour) : QApplication::palette().color(role));
    widget->setPalette(palette);
}

void ConsoleRequestScreen::setToolTip(const QString& name, const QString& text) {
    mainQueue_.check("the console request's screens");
    if (QWidget* widget = element(name))
        widget->setToolTip(text);
}

void ConsoleRequestScreen::setOn(const QString& name, bool on) {
    mainQueue_.check("the console request's screens");
    // setChecked does not emit clicked, so setting a mode button from code does not start its
    // action in the controller.
    if (auto* pushButton = qobject_cast<QAbstractButton*>(element(name)))
        pushButton->setChecked(on);
}

bool ConsoleRequestScreen::isOn(const QString& name) const {
    mainQueue_.check("the console request's screens");
    auto* pushButton = qobject_cast<QAbstractButton*>(element(name));
    return pushButton && pushButton->isChecked();
}

void ConsoleRequestScreen::setAnimating(const QString& name, bool animating) {
    mainQueue_.check("the console request's screens");
    // Minimum and maximum both 0 is Qt's busy state; going back to 0 to 1 stops the movement. The
    // bar's visibility is not touched, so a hidden indicator also has to be shown.
    if (auto* bar = qobject_cast<QProgressBar*>(element(name)))
        bar->setRange(0, animating ? 0 : 1);
}

void ConsoleRequestScreen::setEditable(const QString& name, bool editable) {
    mainQueue_.check("the console request's screens");
    // Reaches text edits only; a line edit's name is ignored.
    if (auto* edit = qobject_cast<QTextEdit*>(element(name)))
        edit->setReadOnly(!editable);
}

void ConsoleRequestScreen::focus(const QString& name) {
    mainQueue_.check("the console request's screens");
    if (QWidget* widget = element(name))
        widget->setFocus();
}

void ConsoleRequestScreen::setItems(const QString& popup, const QStringList& titles) {
    mainQueue_.check("the console request's screens");
    auto* combo = qobject_cast<QComboBox*>(element(popup));
    if (!combo)
        return;
    // clear() drops the selection and refilling selects the first title, so the old choice is
    // remembered first. With B selected, new titles B and C keep B, while C and D end on C.
    const QString selected = combo->currentText();
    combo->clear();
    combo->addItems(titles);
    if (titles.contains(selected))
        combo->setCurrentText(selected);
}

QStringList ConsoleRequestScreen::items(const QString& popup) const {
    mainQueue_.check("the console request's screens");
    QStringList titles;
    if (auto* combo = qobject_cast<QComboBox*>(element(popup)))
        for (int index = 0; index < combo->count(); ++index)
            titles.append(combo->itemText(index));
    return titles;
}

void ConsoleRequestScreen::selectItem(const QString& popup, const QString& title) {
    mainQueue_.check("the console request's screens");
    auto* combo = qobject_cast<QComboBox*>(element(popup));
    // A title that is not in the list leaves the current choice alone. findText compares the whole
    // title, with case.
    if (combo && combo->findText(title) >= 0)
        combo->setCurrentIndex(combo->findText(title));
}

QString ConsoleRequestScreen::selectedItem(const QString& popup) const {
    mainQueue_.check("the console request's screens");
    auto* combo = qobject_cast<QComboBox*>(element(popup));
    // The result is empty both for an unknown popup and for one without a choice.
    return combo ? combo->currentText() : QString();
}

void ConsoleRequestScreen::attach(const QString& panel) {
    mainQueue_.check("the console request's screens");
    // Names that are not panels are ignored. A panel hidden by setShown stays hidden after this,
    // since only the second flag changes.
    if (QWidget* widget = element(panel); widget && isPanel(panel)) {
        widget->setProperty(PanelAttached, true);
        showPanel(widget);
    }
}

void ConsoleRequestScreen::detach(const QString& panel) {
    mainQueue_.check("the console request's screens");
    if (QWidget* widget = element(panel); widget && isPanel(panel)) {
        // The shown flag keeps its value, so a later attach brings the panel back as it was.
        widget->setProperty(PanelAttached, false);
        showPanel(widget);
    }
}

bool ConsoleRequestScreen::isAttached(const QString& panel) const {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(panel);
    // Only panels are ever given this property, so other widgets answer false.
    return widget && widget->property(PanelAttached).toBool();
}

void ConsoleRequestScreen::moveInto(const QString& name, const QString& containerName) {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    QWidget* container = element(containerName);
    // A widget that is already there is left alone, as adding it again would move it to the end of
    // the layout. A container without a layout cannot take it.
    if (!widget || !container || widget->parentWidget() == container || !container->layout())
        return;
    // Adding to another container's layout changes the parent, and Qt makes a widget invisible
    // when its parent changes. Its own hidden mark is therefore read before the move and put back
    // after it.
    const bool hidden = widget->isHidden();
    container->layout()->addWidget(widget);
    widget->setHidden(hidden);
}

QString ConsoleRequestScreen::containerOf(const QString& name) const {
    mainQueue_.check("the console request's screens");
    QWidget* widget = element(name);
    // Gives the direct parent only: for the key block that is its holder at first and, after
    // moveInto, the new container.
    return widget && widget->parentWidget() ? widget->parentWidget()->objectName() : QString();
}

// Writes a step's look into the button with that number. Numbers run from 1 to 5 as the
// constructor handed them out; another number matches no button and changes nothing.
void ConsoleRequestScreen::setStep(int number, const console::StepLook& look) {
    mainQueue_.check("the console request's screens");
    const auto found = findProgressButtons(root_);
    for (TSProgressButton* stepButton : found) {
        if (stepButton->property(StepProperty).toInt() != number)
            continue;
        stepButton->progressTitle = look.progressTitle;
        stepButton->progressState = look.progressState;
        stepButton->selectedState = look.selectedState;
        // Without a colour in the look, the button keeps the one it had from an earlier call.
        if (look.titleColour) {
            QPalette palette = stepButton->palette();
            palette.setColor(QPalette::ButtonText, *look.titleColour);
            stepButton->setPalette(palette);
        }
        // The look is written to plain fields, which Qt does not watch, so the repaint has to be
        // asked for.
        stepButton->update();
    }
}

console::StepLook ConsoleRequestScreen::step(int number) const {
    mainQueue_.check("the console request's screens");
    // Reads back what setStep stored. Fields never set come out as empty strings, and the title
    // colour is not filled in, so the result need not equal the look that was passed in.
    console::StepLook look;
    for (TSProgressButton* stepButton : findProgressButtons(root_))
        if (stepButton->property(StepProperty).toInt() == number) {
            look.progressTitle = stepButton->progressTitle.value_or(QString());
            look.progressState = stepButton->progressState.value_or(QString());
            look.selectedState = stepButton->selectedState.value_or(QString());
        }
    return look;
}

void ConsoleRequestScreen::setErrorMark(bool marked) {
    mainQueue_.check("the console request's screens");
    if (auto* image = dynamic_cast<TSSOptionButton*>(element(QStringLiteral("outpostImageButton")))) {
        image->isError = marked;
        // isError is a plain field too; without this the mark would appear only at the next
        // repaint.
        image->update();
    }
}

bool ConsoleRequestScreen::hasErrorMark() const {
    mainQueue_.check("the console request's screens");
    auto* image = dynamic_cast<TSSOptionButton*>(element(QStringLiteral("outpostImageButton")));
    return image && image->isError;
}

void ConsoleRequestScreen::setErrorText(const std::vector<console::ErrorTextPart>& parts) {
    mainQueue_.check("the console request's screens");
    // Joins the parts into one text and replaces what the browser showed. The parts "It failed.",
    // "Get help" and "or wait." become "It failed. Get help or wait.", with the link's attributes
    // on the middle part alone. previous holds the last text that was not empty, so an empty part
    // in between does not cost the next one its blank.
    platform::AttributedString message;
    QString previous;
    for (const console::ErrorTextPart& part : parts) {
        platform::TextAttributes attributes;
        attributes.fontSize = 12;
        // The parts are sentences and a link between them: one blank apart.
        if (!previous.isEmpty() && !part.text.isEmpty() && !previous.back().isSpace() && !part.text.front().isSpace()) {
            // The blank is a piece of its own with plain attributes, so the link's underline does
            // not run into it. Only the size has to match its neighbours.
            platform::TextAttributes blank;
            blank.fontSize = 12;
            message.append(platform::AttributedString(QStringLiteral(" "), blank));
        }
        if (!part.text.isEmpty())
            previous = part.text;
        if (part.link) {
            attributes.link = QUrl(*part.link);
            attributes.color = platform::TextAttributes::Color::Blue;
            attributes.underline = true;
        }
        message.append(platform::AttributedString(part.text, attributes));
    }
    // The link colour is taken from the browser's own palette at the time of the call.
    if (auto* browser = qobject_cast<QTextBrowser*>(element(QStringLiteral("errorMessageField"))))
        browser->setHtml(message.toHtml(browser->palette().color(QPalette::Link).name()));
}

QRect ConsoleRequestScreen::windowFrame() const {
    mainQueue_.check("the console request's screens");
    // window() is the top-level widget above the root, or the root itself when no container has
    // taken it. The methods below that move, close or raise the window therefore act on the whole
    // window, not just on this screen.
    return root_->window()->geometry();
}

void ConsoleRequestScreen::setWindowFrame(const QRect& frame, bool) {
    mainQueue_.check("the console request's screens");
    // The frame applies at once; the second argument is not used, and the same goes for
    // setWindowHeight.
    root_->window()->setGeometry(frame);
}

void ConsoleRequestScreen::setWindowHeight(int height, bool) {
    mainQueue_.check("the console request's screens");
    // Qt's origin is the top-left corner: a new height keeps the top edge.
    QWidget* window = root_->window();
    window->resize(window->width(), height);
}

void ConsoleRequestScreen::closeWindow() {
    mainQueue_.check("the console request's screens");
    // A close event may be refused in Qt, so the window can still be open after this.
    root_->window()->close();
}

void ConsoleRequestScreen::bringWindowToFront() {
    mainQueue_.check("the console request's screens");
    QWidget* window = root_->window();
    // raise() changes the stacking order only; activateWindow() is what asks for the keyboard
    // focus.
    window->raise();
    window->activateWindow();
}

bool ConsoleRequestScreen::copyToClipboard(const QString& text) {
    mainQueue_.check("the console request's screens");
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // Clearing first drops other formats that were on the clipboard before the plain text goes in.
    // The false return above leaves the clipboard unchanged, so a caller can tell that nothing was
    // copied.
    clipboard->clear();
    clipboard->setText(text);
    return true;
}

} // namespace tessera
