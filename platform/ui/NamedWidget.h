#pragma once

// Screens built in code name their elements as their layouts name the
// outlets, so code and tests find them by name.

#include <QLayout>
#include <QWidget>

namespace platform::ui {

// A new widget of the type under the parent, carrying the name as its object
// name, added to the layout when one is given.
template <typename T = QWidget>
T* namedWidget(QWidget* parent, const char* name, QLayout* layout = nullptr) {
    auto* widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    if (layout)
        layout->addWidget(widget);
    return widget;
}

} // namespace platform::ui
