// Telemetry identifiers and values of user-interface objects.

#include "TracewellReporterUtils.h"
#include "TracewellWireNames.h"

#include "platform/Value.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>

namespace tracewell {

namespace {

using Names = TracewellWireNames;

QString joined(const QStringList& parts) {
    return parts.join(QLatin1Char('_'));
}

QString withoutColons(QString action) {
    return action.remove(QLatin1Char(':'));
}

QString windowControllerOf(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    const QWidget* window = widget ? widget->window() : nullptr;
    return window ? Names::classNameOfValue(window->property(Names::WindowControllerProperty)) : QString();
}

// The identifier part of an action's target: its own identifier when it has
// one, else its class name.
QString targetPart(const QVariant& target) {
    if (target.canConvert<QObject*>()) {
        if (const QString own = TracewellReporterUtils::teleMetricsID(target.value<QObject*>()); !own.isEmpty())
            return own;
    }
    return Names::classNameOfValue(target);
}

QStringList tabLabels(const QObject* object) {
    QStringList labels;
    if (const auto* tabs = qobject_cast<const QTabWidget*>(object)) {
        for (int i = 0; i < tabs->count(); ++i)
            labels.append(tabs->tabText(i));
    } else if (const auto* bar = qobject_cast<const QTabBar*>(object)) {
        for (int i = 0; i < bar->count(); ++i)
            labels.append(bar->tabText(i));
    }
    return labels;
}

QString derivedIdentifier(const QObject* object, const QString& kind) {
    const QString className = kind == Names::ToolbarItem ? kind : Names::classNameOf(object);
    const auto is = [&](const QString& wanted) {
        return kind == wanted || (kind != Names::ToolbarItem && Names::isKindOf(object, wanted));
    };
    const QString action = Names::actionOf(object);
    const QVariant target = Names::targetOf(object);
    const QString targetName = Names::classNameOfValue(target);
    const QString delegate = Names::classNameOfValue(object->property(Names::DelegateProperty));

    if (is(Names::TableView)) {
        // Qt views have no bindings to name them by.
        const QString controller = windowControllerOf(object);
        return controller.isEmpty() ? QString() : joined({className, controller});
    }
    if (is(Names::Control)) {
        if (!targetName.isEmpty()) {
            QStringList parts{className, targetPart(target)};
            if (!action.isEmpty())
                parts.append(withoutColons(action));
            return joined(parts);
        }
        if (!action.isEmpty())
            return joined({className, withoutColons(action)});
        return delegate.isEmpty() ? QString() : joined({className, delegate});
    }
    if (is(Names::MenuItem)) {
        if (!targetName.isEmpty())
            return QStringLiteral("NSMenuItem_") + targetName + (action.isEmpty() ? QString() : QLatin1Char('_') + action);
        return action.isEmpty() ? QString() : QStringLiteral("NSMenuItem_") + action;
    }
    if (is(Names::Window)) {
        const QString controller = windowControllerOf(object);
        return controller.isEmpty() ? QString() : joined({className, controller});
    }
    if (is(Names::ToolbarItem)) {
        if (!targetName.isEmpty()) {
            QStringList parts{className, targetName};
            if (!action.isEmpty())
                parts.append(action);
            return joined(parts);
        }
        const auto* item = qobject_cast<const QAction*>(object);
        if (item && !item->text().isEmpty())
            return joined({className, item->text()});
        if (item && !item->icon().name().isEmpty())
            return QStringLiteral("%1_IMG%2").arg(className, item->icon().name());
        return QString();
    }
    if (is(Names::TabView)) {
        if (!delegate.isEmpty())
            return QStringLiteral("NSTabView_") + delegate;
        const QStringList all = tabLabels(object);
        const qsizetype wanted = std::min<qsizetype>(all.size(), 3);
        QStringList labels;
        for (const QString& label : all) {
            if (labels.size() >= wanted)
                break;
            if (!label.isEmpty())
                labels.append(label);
        }
        return labels.isEmpty() ? QString() : QStringLiteral("NSTabView_") + labels.join(QLatin1Char('_'));
    }
    if (is(Names::ScrollView)) {
        // The document view: a scroll area's widget, else the area's viewport.
        const QWidget* document = nullptr;
        if (const auto* area = qobject_cast<const QScrollArea*>(object))
            document = area->widget();
        else if (const auto* area = qobject_cast<const QAbstractScrollArea*>(object))
            document = area->viewport();
        return QStringLiteral("NSScrollView_") + TracewellReporterUtils::teleMetricsIDFor(document);
    }
    if (is(Names::View)) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (widget && widget->window() && widget->window() != widget)
            return QStringLiteral("NSView_") + TracewellReporterUtils::teleMetricsIDFor(widget->window());
    }
    return QString();
}

// A segmented control's segments are its checkable buttons, in order: the
// label of the first one selected, none when none is (or it has no label).
QString selectedSegmentLabel(const QObject* control) {
    for (const QAbstractButton* segment : control->findChildren<const QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        if (segment->isChecked())
            return segment->text().isEmpty() ? QString() : segment->text();
    }
    return QString();
}

} // namespace

QString TracewellReporterUtils::teleMetricsIDFor(const QObject* object) {
    return teleMetricsIDFor(object, Names::kindOf(object));
}

QString TracewellReporterUtils::teleMetricsIDFor(const QObject* object, const QString& kind) {
    if (object) {
        if (const QString explicitID = teleMetricsID(object); !explicitID.isEmpty())
            return explicitID;
        // The object name is the accessibility identifier; Qt's own internal
        // names are not.
        if (const QString name = object->objectName(); !name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            return name;
        if (const QString derived = derivedIdentifier(object, kind); !derived.isEmpty())
            return derived;
    }
    return QStringLiteral("Unknown_") + (kind == Names::ToolbarItem ? kind : Names::classNameOf(object));
}

QString TracewellReporterUtils::telemetricsValueFor(const QObject* object) {
    if (!object)
        return QString();
    if (const QString explicitValue = tmValue(object); !explicitValue.isEmpty())
        return explicitValue;
    const QString kind = Names::kindOf(object);
    if (kind == Names::SegmentedControl)
        return selectedSegmentLabel(object);
    if (kind == Names::Slider) {
        if (const auto* slider = qobject_cast<const QAbstractSlider*>(object))
            return QString::asprintf("%.2f", double(slider->value()));
    }
    // An editable combo box is a text field: what the user typed stays out.
    if (kind == Names::PopUpButton) {
        if (const auto* combo = qobject_cast<const QComboBox*>(object))
            return combo->currentIndex() < 0 ? QString() : combo->itemText(combo->currentIndex());
    }
    if (kind == Names::Button) {
        if (const auto* button = qobject_cast<const QAbstractButton*>(object))
            return button->text();
    }
    return QString();
}

} // namespace tracewell
