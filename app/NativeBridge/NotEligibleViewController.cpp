/*
 * Shows two screens that run no session: one explains that a device cannot take the requested test
 * suite, the other that the user is not provisioned. The first waits to be shown before it fills
 * in its texts, because they depend on its request, and merges several refill requests into one
 * pass on the main queue. The second needs no request and fills itself while being constructed.
 * Both fill again when the application's palette changes, so their fill methods must bear being
 * repeated.
 */
#include "app/NativeBridge/NotEligibleViewController.h"

#include "app/NativeBridge/base/BaseViewModel.h"
#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/NativeBridge/Extensions.h"
#include "app/NativeBridge/LinkPolicy.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/NativeBridgeStoryboard.h"
#include "app/NativeBridge/base/NativeBridgeUtility.h"

#include "platform/Format.h"
#include "platform/Queue.h"
#include "platform/ui/NamedWidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessera {

namespace {

// The desktop's appearance changed (its palette); the screens' own palette
// changes are theirs and start no refill.
bool isAppearanceChange(const QEvent* event) {
    return event->type() == QEvent::ApplicationPaletteChange;
}

} // namespace

// Lays out empty widgets and connects the link and the button; initializeUI supplies the texts
// after the first show event.
NotEligibleViewController::NotEligibleViewController() {
    mainQueue_.check("the not-eligible screen");
    setObjectName(QStringLiteral("NotEligibleViewController"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(40, 32, 40, 24);
    root->setSpacing(16);
    nblooks::addCaptionRow(this, root, "testSuiteNameTitle", "testSuiteNameLabel", &testSuiteNameTitle_, &testSuiteNameLabel_);
    nblooks::addCaptionRow(this, root, "testSuiteStatusTitle", "testSuiteStatusLabel", &testSuiteStatusTitle_, &testSuiteStatusLabel_);
    diagnosticsInfoView_ = platform::ui::namedWidget<QFrame>(this, "diagnosticsInfoView", root);
    auto* info = new QVBoxLayout(diagnosticsInfoView_);
    diagnosticsInfoTitle_ = platform::ui::namedWidget<QLabel>(diagnosticsInfoView_, "diagnosticsInfoTitle", info);
    diagnosticsInfoLabel_ = platform::ui::namedWidget<QLabel>(diagnosticsInfoView_, "diagnosticsInfoLabel", info);
    diagnosticsInfoLabel_->setWordWrap(true);
    // The article link opens through the link policy, not the label itself.
    diagnosticsInfoLabel_->setOpenExternalLinks(false);
    connect(diagnosticsInfoLabel_, &QLabel::linkActivated, this,
            [](const QString& link) { openLinkIfAllowed(QUrl(link), QStringLiteral("setLinkedInfoText(format:linkText:link:label:)")); });
    root->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    closeWindowButton_ = platform::ui::namedWidget<QPushButton>(this, "closeWindowButton", buttons);
    root->addLayout(buttons);
    connect(closeWindowButton_, &QPushButton::clicked, this, [this] { onButtonCloseWindow(); });
}

NotEligibleViewController::~NotEligibleViewController() = default;

void NotEligibleViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleFill();
}

void NotEligibleViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isAppearanceChange(event))
        scheduleFill();
}

// Several calls before the queued block runs lead to one fill: a show event followed by a palette
// change fills once.
void NotEligibleViewController::scheduleFill() {
    if (fillScheduled_)
        return;
    fillScheduled_ = true;
    platform::Queue::main()->async([self = QPointer<NotEligibleViewController>(this)] {
        if (!self)
            return;
        // Cleared before the fill, so a change that arrives while the texts are being set can
        // schedule another pass.
        self->fillScheduled_ = false;
        self->initializeUI();
    });
}

void NotEligibleViewController::initializeUI() {
    mainQueue_.check("the not-eligible screen");
    const auto texts = BaseViewModel::shared();
    const auto configurations = NativeBridgeData::shared()->nativeBridgeConfigurations();
    // The language is added straight after the prefix, so a configured prefix must bring its own
    // separator.
    const QString articleLink =
        (configurations ? configurations->articleLink : NativeBridgeConstants::articleLinkPrefix) + NativeBridgeUtility::getSelectedLanguage();
    nblooks::applyScreenPalette(this);
    nblooks::applyInfoFrame(diagnosticsInfoView_);
    diagnosticsInfoTitle_->setText(texts->diagnosticsSession_title());
    testSuiteNameTitle_->setText(texts->testSuiteNameTitle());
    // Without a request or device type, the information text, the suite name and the duration are
    // left as they are, empty on the first fill.
    if (request_ && request_->deviceType()) {
        // Matches in any letter case. A Mac gets the text with the article link, other devices a
        // plain text without one.
        if (request_->deviceType()->toLower().contains(rawValue(DeviceType::Mac).toLower()))
            setLinkedInfoText(texts->diagnosticsSession_info_macOSdiagnosticsNotEligible(),
                              texts->diagnosticsSession_info_macOSUseCorvanaDiagnosticsToTest(), articleLink, diagnosticsInfoLabel_);
        else
            diagnosticsInfoLabel_->setText(texts->diagnosticsSession_info_iOSdiagnosticsNotEligible());
        testSuiteNameLabel_->setText(request_->suiteName());
        testSuiteStatusTitle_->setText(texts->estimatedDuration());
        testSuiteStatusLabel_->setText(texts->durationText(request_->maxTestDuration()));
    }
    closeWindowButton_->setText(texts->button_closeWindow());
}

// Turns the part of the formatted text that equals linkText into a link. If the link is not valid
// or the text does not contain linkText, the whole text is shown without a link.
void NotEligibleViewController::setLinkedInfoText(const QString& format, const QString& linkText, const QString& link, QLabel* label) {
    const QString text = platform::format(format.toUtf8().constData(), linkText);
    const QUrl url(link, QUrl::StrictMode);
    // An empty string would be found at position 0 and give a link with nothing to click, so it
    // counts as not found.
    const qsizetype at = linkText.isEmpty() ? -1 : text.indexOf(linkText);
    QString html = text.toHtmlEscaped();
    if (url.isValid() && !link.isEmpty() && at >= 0) {
        // For the text "Use Docs now" and the link text "Docs", the position is 4: "Use " goes
        // before the link and " now", from position 8, after it. Each piece is escaped on its own,
        // so characters such as & or < show as text. Both arguments go into one arg() call, so a
        // percent sequence inside the link is not taken for a placeholder.
        html = text.left(at).toHtmlEscaped() +
               QStringLiteral("<a href=\"%1\" style=\"color:#007AFF; text-decoration:underline;\">%2</a>")
                   .arg(link.toHtmlEscaped(), linkText.toHtmlEscaped()) +
               text.mid(at + linkText.size()).toHtmlEscaped();
    }
    if (!label)
        return;
    label->setTextFormat(Qt::RichText);
    // Lets the link be followed by mouse and keyboard; activating it emits linkActivated, which
    // the constructor connects to openLinkIfAllowed.
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setFont(nblooks::systemFont(13, QFont::Normal));
    // Rich text treats a newline as a space, so line breaks become tags. This comes after
    // escaping, which would otherwise turn the tags into visible text.
    label->setText(html.replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

void NotEligibleViewController::onButtonCloseWindow() {
    mainQueue_.check("the not-eligible screen");
    if (parentWindow_)
        parentWindow_->performClose();
}

// Fills itself at once, since its two texts depend on no request.
NotProvisionedViewController::NotProvisionedViewController() {
    mainQueue_.check("the not-provisioned screen");
    setObjectName(QStringLiteral("NotProvisionedViewController"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(40, 40, 40, 40);
    notProvisionedLabel_ = platform::ui::namedWidget<QLabel>(this, "notProvisionedLabel", root);
    contactManagerLabel_ = platform::ui::namedWidget<QLabel>(this, "contactManagerLabel", root);
    for (QLabel* label : {notProvisionedLabel_, contactManagerLabel_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
    }
    notProvisionedLabel_->setFont(nblooks::systemFont(15, QFont::DemiBold));
    initializeUI();
}

// Queues a refill for each palette change without merging them; a repeated pass sets the same
// texts again. The QPointer drops the refill if the screen is deleted first.
void NotProvisionedViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (isAppearanceChange(event))
        platform::Queue::main()->async([self = QPointer<NotProvisionedViewController>(this)] {
            if (self)
                self->initializeUI();
        });
}

void NotProvisionedViewController::initializeUI() {
    mainQueue_.check("the not-provisioned screen");
    const auto texts = BaseViewModel::shared();
    nblooks::applyScreenPalette(this);
    notProvisionedLabel_->setText(texts->alertNotProvisionedInfo());
    contactManagerLabel_->setText(texts->alertContactAdministratorInfo());
}

} // namespace tessera
