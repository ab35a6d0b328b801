#pragma once

// The session tab's widgets, shared by the files that implement the tab.

#include "app/views/SessionViewControls.h"
#include "app/views/TSClickableTextField.h"
#include "app/views/TSSAdvisorViewController.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace tessera {

struct TSSAdvisorViewController::Widgets {
    QWidget* pergolaStateFlow = nullptr;
    TSPergolaProgressButton* markers[5] = {};
    QLabel* titles[5] = {};
    QLabel* deviceSessionInfoMessage = nullptr;
    QProgressBar* progressIndicator = nullptr;
    QLabel* progressLabel = nullptr;
    QWidget* errorOptionsView = nullptr;
    QLabel* errorMessageLabel = nullptr;
    TSClickableTextField* helpLinkLabel = nullptr;
    TSErrorButton* errorRetryButton = nullptr;
    TSErrorButton* errorEndSessionButton = nullptr;
};

} // namespace tessera
