// The About window and the keyboard-shortcut help window.
#include "app/views/TSAboutWindowController.h"
#include "app/views/TSSKeyboardShortcutMenu.h"

#include "app/foundation/LocalizedText.h"
#include "app/signin/TSUserSession.h"
#include "platform/Bundle.h"
#include "platform/Value.h"
#include "platform/ui/UrlOpener.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tessera {

std::unique_ptr<TSAboutWindowController> TSAboutWindowController::instantiate() {
    return std::make_unique<TSAboutWindowController>();
}

TSAboutWindowController::TSAboutWindowController()
    : icon_(new QLabel(this)),
      name_(new QLabel(localizedText(QStringLiteral("LOC_ApplicationName")), this)),
      version_(new QLabel(this)),
      copyright_(new QLabel(localizedText(QStringLiteral("LOC_AboutCopyright")), this)) {
    mainQueue_.check("the About window");
    setObjectName(Identifier);
    setWindowTitle(localizedText(QStringLiteral("LOC_AboutWindowTitle")));
    auto* layout = new QVBoxLayout(this);
    for (QLabel* label : {icon_, name_, version_, copyright_}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    auto* notes = new QPushButton(localizedText(QStringLiteral("LOC_AboutReleaseNotes")), this);
    notes->setObjectName(QStringLiteral("releaseNotesBtn"));
    layout->addWidget(notes, 0, Qt::AlignCenter);
    connect(notes, &QPushButton::clicked, this, [this] { releaseNotesBtnClicked(); });
    viewDidLoad();
}

void TSAboutWindowController::viewDidLoad() {
    mainQueue_.check("the About window");
    icon_->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    const QVariantMap info = platform::Bundle::main().infoDictionary();
    if (info.isEmpty())
        return;
    const auto text = [&info](const char* key) {
        const QVariant value = info.value(QLatin1String(key));
        return platform::isString(value) ? value.toString() : QString();
    };
    name_->setText(text("CFBundleName"));
    version_->setText(localizedFormat(QStringLiteral("LOC_Version"), text("CFBundleShortVersionString"), text("CFBundleVersion")));
}

void TSAboutWindowController::releaseNotesBtnClicked() {
    mainQueue_.check("the About window");
    const QUrl page(TSUserSession::currentSession()->isRetailUnit() ? RetailReleaseNotes : ReleaseNotes);
    if (page.isValid())
        platform::ui::UrlOpener::open(page);
}

std::unique_ptr<TSSKeyboardShortcutMenu> TSSKeyboardShortcutMenu::instantiate() {
    return std::make_unique<TSSKeyboardShortcutMenu>();
}

TSSKeyboardShortcutMenu::TSSKeyboardShortcutMenu() : content_(new QTextBrowser(this)) {
    mainQueue_.check("the keyboard-shortcut window");
    setObjectName(NibName);
    setWindowTitle(localizedText(QStringLiteral("LOC_KeyboardShortcutsWindowTitle")));
    (new QVBoxLayout(this))->addWidget(content_);
    resize(520, 480);
    loadWebsite();
}

void TSSKeyboardShortcutMenu::loadWebsite() {
    mainQueue_.check("the keyboard-shortcut window");
    const QString path = platform::Bundle::main().pathForResource(QStringLiteral("KeyboardShortcutLists"), QStringLiteral("html"));
    if (!path.isEmpty())
        content_->setSource(QUrl::fromLocalFile(path));
}

} // namespace tessera
