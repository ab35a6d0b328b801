#pragma once

// The About window: the application's icon, name, version and build, the
// copyright line, and a button that opens the release notes.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace tessera {

class TSAboutWindowController : public QWidget {
public:
    static inline const QString StoryboardName = QStringLiteral("AboutWindow");
    static inline const QString Identifier = QStringLiteral("TSAboutWindowController");
    // Where the release notes are: for retail advisors an article of the
    // support organisation's help pages, for the others the intranet page.
    static inline const QString RetailReleaseNotes = QStringLiteral("https://support.corvana.example/articles/tessera-release-notes");
    static inline const QString ReleaseNotes = QStringLiteral("https://intranet.corvana.example/tessera/release-notes");

    static std::unique_ptr<TSAboutWindowController> instantiate();
    TSAboutWindowController();

    QLabel* appNameLabel() const { return name_; }
    QLabel* appVersionLabel() const { return version_; }
    QLabel* appCopyrightLabel() const { return copyright_; }
    // The labels from the main bundle's information list; without one they
    // keep their texts.
    void viewDidLoad();
    void releaseNotesBtnClicked();

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QLabel* icon_;
    QLabel* name_;
    QLabel* version_;
    QLabel* copyright_;
};

} // namespace tessera
