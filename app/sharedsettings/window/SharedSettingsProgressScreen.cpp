/*
 * Builds the widget tree in the constructor and afterwards reaches each widget by its object name.
 * The setters and getters go through element(), cast what it finds to the type they need, and do
 * nothing or return an empty value when either fails. Callers number the steps from 1 to 5, and
 * the steps table turns a number into the names of its indicator and caption. The root is held by
 * a QPointer because a parent widget may take it over and delete it. The public methods defined
 * here check that they run on the main queue before they touch a widget.
 */
#include "app/sharedsettings/window/SharedSettingsProgressScreen.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/shareflows/DashedLine.h"
#include "app/sharedsettings/window/SharedSettingsStepStyles.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/views/SessionViewControls.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Legibility.h"
#include "platform/ui/NamedWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

// setButton stores a button's tag under this dynamic property and buttonTag reads it back, so both
// must use the same name.
const char* const TagProperty = "progressScreenTag";
constexpr int IndicatorSize = 28;
// Object names of each step's indicator and caption, at the step number minus 1: step 4 reads
// steps[3]. The constructor names the widgets from this table and the step methods search with it,
// so the two cannot drift apart.
const char* const steps[][2] = {{"pBCustomerIDValidation", "lblCustomerIdValidated"},
                                {"pBDevicesFound", "lblDeviceCount"},
                                {"pBDeviceRecivedInvitation", "lblDeviceReceivedInvitationCount"},
                                {"pBInviteTCAccepted", "lblInviteAndAccept"},
                                {"pBCustomerSessionStatus", "lblCustomerSessionStatus"}};
// The steps' captions, formats of the count each step has reached.
const QString& stepTitle(int index) {
    using Texts = SharedSettingsLocalizations;
    using Accessible = SSTAccessiblities;
    // The index counts from 0, unlike the step numbers of the public methods; index 4, the last
    // step, falls to the default.
    switch (index) {
    case 0: return Accessible::ProgressStep1Label();
    case 1: return Texts::DeviceFound();
    case 2: return Texts::DeviceReceivedInvitation();
    case 3: return Accessible::ProgressStep4Label();
    default: return Accessible::ProgressStep5Label();
    }
}

// The session view of an attempt, owning its hidden widget.
class OwnedSessionView : public ScreenSharingSessionView {
public:
    // The base is built before the member, so *view is read while the pointer still holds the
    // widget. Moving the pointer leaves the widget at its address, and what the base refers to
    // stays valid.
    explicit OwnedSessionView(std::unique_ptr<platform::screensharing::ScreenSharingView> view)
        : ScreenSharingSessionView(*view), view_(std::move(view)) {}

private:
    // Destroyed before the base part, so the base's destructor must not use the view.
    std::unique_ptr<platform::screensharing::ScreenSharingView> view_;
};

} // namespace

// The root starts without a parent; until one takes it over, this object has to delete it.
SharedSettingsProgressScreen::SharedSettingsProgressScreen() : root_(new QWidget) {
    mainQueue_.check("the shared-settings progress screen");
    root_->setObjectName(QStringLiteral("SharedSettingsProgressViewController"));
    auto* column = new QVBoxLayout(root_);
    auto* flow = platform::ui::namedWidget(root_.data(), "pergolaStateFlow", column);
    auto* row = new QHBoxLayout(flow);
    row->setSpacing(0);
    // A connector's bottom edge runs through the middle of the indicators.
    const auto connector = [flow, row](const QString& name, int topMargin) {
        // The byte array is a temporary that lives to the end of this statement, so the name
        // pointer is good for this call only.
        auto* line = platform::ui::namedWidget(flow, name.toLatin1().constData());
        line->setMinimumWidth(24);
        // With a top margin of 9 the line is 9 + 14 = 23 high, and an indicator drawn from 9 to 37
        // has its middle at 23. This holds only while line and box are both aligned to the top of
        // the row.
        line->setFixedHeight(topMargin + IndicatorSize / 2);
        row->addWidget(line, 1, Qt::AlignTop);
        addDashedLine(line, QColor(Qt::gray));
        return line;
    };
    for (int index = 0; index < 5; ++index) {
        auto* box = platform::ui::namedWidget(flow, QStringLiteral("step%1View").arg(index + 1).toLatin1().constData(), row);
        row->setAlignment(box, Qt::AlignTop);
        auto* boxLayout = new QVBoxLayout(box);
        platform::ui::namedWidget<TSPergolaProgressButton>(box, steps[index][0], boxLayout)->setFixedSize(IndicatorSize, IndicatorSize);
        // Item 0 is the indicator, the first widget put into this layout.
        boxLayout->setAlignment(boxLayout->itemAt(0)->widget(), Qt::AlignHCenter);
        auto* caption = platform::ui::namedWidget<QLabel>(box, steps[index][1], boxLayout);
        // The counts' captions start at none found.
        caption->setText(formattedText(stepTitle(index), qint64(0)));
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Five steps need four connectors, so nothing follows the last box.
        if (index == 4)
            break;
        // The margin is read from the box's own layout because it is what pushes the indicator
        // down. After steps 1 and 2 the row holds two connectors, the second one hidden, and
        // setShown can swap them by name.
        const int topMargin = boxLayout->contentsMargins().top();
        connector(QStringLiteral("dottedView%1").arg(index + 1), topMargin);
        // The reduced consult or transfer layout goes from step 1 to 2 and
        // from 2 to 5.
        if (index < 2)
            connector(QStringLiteral("consultFlowDottedView%1").arg(index + 1), topMargin)->hide();
    }
    auto* consulting = platform::ui::namedWidget<QLabel>(root_.data(), "lblConsultingFlow", column);
    consulting->setText(localizedText(QStringLiteral("LOC_ConsultingFlowLabel")));
    consulting->setWordWrap(true);
    consulting->hide();
    auto* message = platform::ui::namedWidget<QLabel>(root_.data(), "lblDeviceSessionInfoMessage", column);
    message->setWordWrap(true);
    auto* progress = platform::ui::namedWidget(root_.data(), "progressView", column);
    auto* progressRow = new QHBoxLayout(progress);
    platform::ui::namedWidget<QProgressBar>(progress, "progressIndicator", progressRow)->setTextVisible(false);
    platform::ui::namedWidget<QLabel>(progress, "progressLabel", progressRow)->setText(SSTAccessiblities::ProgressConnecting());
    auto* errorArea = platform::ui::namedWidget(root_.data(), "errorOptionsView", column);
    auto* errorColumn = new QVBoxLayout(errorArea);
    platform::ui::namedWidget<QLabel>(errorArea, "errorMessageLabel", errorColumn)->setWordWrap(true);
    auto* link = platform::ui::namedWidget<QLabel>(errorArea, "helpLinkLabel", errorColumn);
    // setText writes an anchor into this label, so the format is fixed rather than guessed from
    // the text.
    link->setTextFormat(Qt::RichText);
    auto* buttons = new QHBoxLayout;
    errorColumn->addLayout(buttons);
    platform::ui::namedWidget<TSErrorButton>(errorArea, "errorRetryButton", buttons);
    platform::ui::namedWidget<TSErrorButton>(errorArea, "errorEndSessionButton", buttons);
    // Takes up the spare height, so the elements above stay together at the top.
    column->addStretch(1);
    // The screen comes once the customer's identifier is validated: the first
    // step is done from the start.
    SharedSettingsProgressScreen::setStepLabelDone(1, true);
}

SharedSettingsProgressScreen::~SharedSettingsProgressScreen() {
    mainQueue_.check("the shared-settings progress screen");
    // A parent deletes its children itself, so only a root without one is deleted here. If the
    // widget has already gone, the QPointer is null and nothing is deleted twice.
    if (root_ && !root_->parent())
        delete root_.data();
}

// Searches all descendants of the root but not the root itself, so the root's own name is not
// found. Once the root is gone the answer is null and the name is not recorded as missing.
QWidget* SharedSettingsProgressScreen::element(const QString& name) const {
    if (!root_)
        return nullptr;
    QWidget* found = root_->findChild<QWidget*>(name);
    // The set is mutable so that const getters can record a name too; a name asked for repeatedly
    // is kept once.
    if (!found)
        missing_.insert(name);
    return found;
}

// The handlers hold the controller weakly: the widgets do not keep it alive, and a click after it
// has gone does nothing. Each call adds connections, so a second call would make every click act
// twice.
void SharedSettingsProgressScreen::connectActions(const std::weak_ptr<SharedSettingsProgressViewController>& controller) {
    mainQueue_.check("the shared-settings progress screen");
    for (const char* name : {"errorRetryButton", "errorEndSessionButton"}) {
        auto* button = qobject_cast<QPushButton*>(element(QLatin1String(name)));
        // The captured name points to a string literal, which outlives the handler. The button is
        // also the context object, so the connection ends with it.
        QObject::connect(button, &QPushButton::clicked, button, [controller, name] {
            if (const auto screen = controller.lock())
                screen->handleRetryEndSession(QLatin1String(name));
        });
    }
    auto* link = qobject_cast<QLabel*>(element(QStringLiteral("helpLinkLabel")));
    // A QLabel does not open links by itself unless told to; it emits linkActivated, and the
    // "help:" address only has to be there for that.
    QObject::connect(link, &QLabel::linkActivated, link, [controller] {
        if (const auto screen = controller.lock())
            screen->didClickHyperlink();
    });
}

// Each call makes a new hidden view that lives as long as the returned pointer; the screen keeps
// no reference to it.
std::shared_ptr<SharedSettingsSessionView> SharedSettingsProgressScreen::makeSessionView() {
    mainQueue_.check("the shared-settings progress screen");
    auto view = std::make_unique<platform::screensharing::ScreenSharingView>();
    view->hide();
    return std::make_shared<OwnedSessionView>(std::move(view));
}

void SharedSettingsProgressScreen::setStepState(int step, const QString& progressState) {
    mainQueue_.check("the shared-settings progress screen");
    // Steps 1 to 5 map to entries 0 to 4; any other number would read outside the table.
    if (step < 1 || step > 5)
        return;
    if (auto* button = dynamic_cast<TSPergolaProgressButton*>(element(QLatin1String(steps[step - 1][0])))) {
        button->progressState = progressState;
        // The state is a plain field, so assigning it repaints nothing until update() asks for it.
        button->update();
    }
}

// An unknown step, a missing indicator and an indicator without a state all read as an empty
// string.
QString SharedSettingsProgressScreen::stepState(int step) const {
    mainQueue_.check("the shared-settings progress screen");
    if (step < 1 || step > 5)
        return {};
    const auto* button = dynamic_cast<TSPergolaProgressButton*>(element(QLatin1String(steps[step - 1][0])));
    return button ? button->progressState.value_or(QString()) : QString();
}

void SharedSettingsProgressScreen::setStepLabelDone(int step, bool done) {
    mainQueue_.check("the shared-settings progress screen");
    if (step < 1 || step > 5)
        return;
    if (auto* label = qobject_cast<QLabel*>(element(QLatin1String(steps[step - 1][1])))) {
        label->setFont(done ? leftpanel::pergolaStepDoneFont() : leftpanel::pergolaStepInactiveFont());
        // Only the text's colour is the label's own: the rest, and a done
        // step's text, follow the window's palette.
        QPalette palette;
        // A step to come is greyed, still legible on the window in either palette.
        if (!done)
            palette.setColor(QPalette::WindowText,
                             platform::ui::legibleOn(palette.color(QPalette::Window), leftpanel::pergolaStepInactiveColor()));
        // setColor without a colour group sets the grey for every group, so it still applies when
        // the next line disables the label.
        label->setPalette(palette);
        label->setEnabled(done);
    }
}

void SharedSettingsProgressScreen::setText(const QString& name, const QString& text) {
    mainQueue_.check("the shared-settings progress screen");
    QWidget* widget = element(name);
    if (name == QLatin1String("helpLinkLabel")) {
        // The link's word in the sentence that says what it is for.
        const QString sentence = localizedText(QStringLiteral("LOC_HelpLinkMessage"));
        // The last occurrence becomes the link. For "Help" in "Need Help? See Help." the index is
        // 15: the first 15 characters go before the link and the text from 19 on goes after it. An
        // empty text would match at the end of the sentence, hence the explicit -1, which leaves
        // just the link.
        const qsizetype at = text.isEmpty() ? -1 : sentence.lastIndexOf(text);
        // The three pieces are escaped separately, after the search: escaping the sentence first
        // would shift the index, and unescaped text would be read as markup.
        const QString linked = QStringLiteral("<a href=\"help:\">%1</a>").arg(text.toHtmlEscaped());
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(at < 0 ? linked
                                  : sentence.left(at).toHtmlEscaped() + linked + sentence.mid(at + text.size()).toHtmlEscaped());
        // Returns even when the label is missing, so the plain-text branch below never overwrites
        // the link.
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setText(text);
}

// For the help link this gives back the markup that setText built, not the bare word.
QString SharedSettingsProgressScreen::text(const QString& name) const {
    mainQueue_.check("the shared-settings progress screen");
    QWidget* widget = element(name);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(widget))
        return button->text();
    return {};
}

void SharedSettingsProgressScreen::setShown(const QString& name, bool shown) {
    mainQueue_.check("the shared-settings progress screen");
    if (QWidget* widget = element(name))
        widget->setVisible(shown);
}

bool SharedSettingsProgressScreen::isShown(const QString& name) const {
    mainQueue_.check("the shared-settings progress screen");
    QWidget* widget = element(name);
    // isHidden looks at the widget's own hidden flag. isVisible would be false for every element
    // until the window is on screen.
    return widget && !widget->isHidden();
}

void SharedSettingsProgressScreen::setEnabled(const QString& name, bool enabled) {
    mainQueue_.check("the shared-settings progress screen");
    if (QWidget* widget = element(name))
        widget->setEnabled(enabled);
}

bool SharedSettingsProgressScreen::isEnabled(const QString& name) const {
    mainQueue_.check("the shared-settings progress screen");
    QWidget* widget = element(name);
    // Unlike isShown, this depends on the parents as well: an element inside a disabled area reads
    // as disabled.
    return widget && widget->isEnabled();
}

void SharedSettingsProgressScreen::setButton(const QString& name, const QString& title, int tag) {
    mainQueue_.check("the shared-settings progress screen");
    if (auto* button = qobject_cast<QPushButton*>(element(name))) {
        button->setText(title);
        button->setProperty(TagProperty, tag);
    }
}

int SharedSettingsProgressScreen::buttonTag(const QString& name) const {
    mainQueue_.check("the shared-settings progress screen");
    QWidget* widget = element(name);
    // A missing element and a button that was never tagged both give 0, so a tag of 0 cannot be
    // told from no tag.
    return widget ? widget->property(TagProperty).toInt() : 0;
}

void SharedSettingsProgressScreen::setDefaultButton(const QString& name) {
    mainQueue_.check("the shared-settings progress screen");
    // In a QDialog the default button is the one Enter presses.
    if (auto* button = qobject_cast<QPushButton*>(element(name)))
        button->setDefault(true);
}

void SharedSettingsProgressScreen::setAnimating(bool animating) {
    mainQueue_.check("the shared-settings progress screen");
    // A range of 0 to 0 turns a QProgressBar into a busy indicator; 0 to 1 makes it an ordinary
    // bar at rest.
    if (auto* bar = qobject_cast<QProgressBar*>(element(QStringLiteral("progressIndicator"))))
        bar->setRange(0, animating ? 0 : 1);
}

void SharedSettingsProgressScreen::setAccessibilityLabel(const QString& name, const QString& label) {
    mainQueue_.check("the shared-settings progress screen");
    if (QWidget* widget = element(name))
        widget->setAccessibleName(label);
}

void SharedSettingsProgressScreen::announce(const QString& text) {
    mainQueue_.check("the shared-settings progress screen");
    platform::Accessibility::announce(text, platform::Accessibility::Priority::High);
}

bool SharedSettingsProgressScreen::hasWindow() const {
    mainQueue_.check("the shared-settings progress screen");
    // window() returns the root itself while it has no parent, so visibility is what decides here.
    return root_ && root_->window() && root_->window()->isVisible();
}

void SharedSettingsProgressScreen::setWindowSize(int width, int height) {
    mainQueue_.check("the shared-settings progress screen");
    if (root_)
        root_->window()->resize(width, height);
}

void SharedSettingsProgressScreen::closeWindow() {
    mainQueue_.check("the shared-settings progress screen");
    // The window may delete its contents on closing; root_ then becomes null and later calls find
    // no element.
    if (root_)
        root_->window()->close();
}

} // namespace tessera
