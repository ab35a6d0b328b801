#pragma once

// The console request controller's screens as a plain record of named
// elements: what the controller set, readable by the tests. Elements start
// shown and enabled; of the panels only the key panel lies in the view.

#include "app/console/ConsoleRequestView.h"

#include <QMap>

namespace console_testing {

class FakeConsoleRequestView : public tessera::console::ConsoleRequestView {
public:
    struct Element {
        bool shown = true;
        bool enabled = true;
        QString text;
        QColor colour;
        QString toolTip;
        bool on = false;
        bool animating = false;
        bool editable = true;
        bool focused = false;
        QStringList items;
        QString selected;
        bool attached = false;
        QString container;
    };

    FakeConsoleRequestView() { elements_[QStringLiteral("outpostContainerView")].attached = true; }

    Element& operator[](const QString& name) { return elements_[name]; }
    const Element at(const QString& name) const { return elements_.value(name); }

    QWidget* widget() override { return nullptr; }
    void setShown(const QString& element, bool shown) override { elements_[element].shown = shown; }
    bool isShown(const QString& element) const override { return at(element).shown; }
    void setEnabled(const QString& element, bool enabled) override { elements_[element].enabled = enabled; }
    bool isEnabled(const QString& element) const override { return at(element).enabled; }
    void setText(const QString& element, const QString& text) override { elements_[element].text = text; }
    QString text(const QString& element) const override { return at(element).text; }
    void setTextColour(const QString& element, const QColor& colour) override { elements_[element].colour = colour; }
    void setToolTip(const QString& element, const QString& text) override { elements_[element].toolTip = text; }
    void setOn(const QString& element, bool on) override { elements_[element].on = on; }
    bool isOn(const QString& element) const override { return at(element).on; }
    void setAnimating(const QString& element, bool animating) override { elements_[element].animating = animating; }
    void setEditable(const QString& element, bool editable) override { elements_[element].editable = editable; }
    void focus(const QString& element) override {
        for (Element& each : elements_)
            each.focused = false;
        elements_[element].focused = true;
    }
    void setItems(const QString& popup, const QStringList& titles) override {
        Element& element = elements_[popup];
        element.items = titles;
        if (!titles.contains(element.selected))
            element.selected = titles.value(0);
    }
    QStringList items(const QString& popup) const override { return at(popup).items; }
    void selectItem(const QString& popup, const QString& title) override {
        if (elements_[popup].items.contains(title))
            elements_[popup].selected = title;
    }
    QString selectedItem(const QString& popup) const override { return at(popup).selected; }
    void attach(const QString& panel) override { elements_[panel].attached = true; }
    void detach(const QString& panel) override { elements_[panel].attached = false; }
    bool isAttached(const QString& panel) const override { return at(panel).attached; }
    void moveInto(const QString& element, const QString& container) override { elements_[element].container = container; }
    QString containerOf(const QString& element) const override { return at(element).container; }
    void setStep(int step, const tessera::console::StepLook& look) override { steps_[step] = look; }
    tessera::console::StepLook step(int step) const override { return steps_.value(step); }
    void setErrorMark(bool marked) override { errorMark_ = marked; }
    bool hasErrorMark() const override { return errorMark_; }
    void setErrorText(const std::vector<tessera::console::ErrorTextPart>& parts) override { errorText = parts; }
    QWidget* window() override { return nullptr; }
    QRect windowFrame() const override { return frame; }
    void setWindowFrame(const QRect& newFrame, bool) override { frame = newFrame; }
    void setWindowHeight(int height, bool) override { frame.setHeight(height); }
    void closeWindow() override { ++closes; }
    void bringWindowToFront() override { ++fronts; }
    bool copyToClipboard(const QString& text) override {
        clipboard = text;
        return true;
    }

    // A panel is seen when it lies in the view and is shown.
    bool sees(const QString& panel) const { return at(panel).attached && at(panel).shown; }

    std::vector<tessera::console::ErrorTextPart> errorText;
    QRect frame{100, 100, 600, 520};
    int closes = 0;
    int fronts = 0;
    QString clipboard;

private:
    QMap<QString, Element> elements_;
    QMap<int, tessera::console::StepLook> steps_;
    bool errorMark_ = false;
};

} // namespace console_testing
