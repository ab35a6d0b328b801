// Renders the framework's recognition fixtures: 1920x1080 screens drawn with
// common UI fonts, with card numbers, identity numbers, addresses, e-mails
// and a payment form planted at known places: in plain text, in bordered
// input fields, chat bubbles and spreadsheet cells, on light and dark themes,
// on a dense page before and after a scroll, in a dialog over a dimmed page,
// and in large type with an SSN and a card on one form, also zoomed to 200 %
// with each value far from its label. Writes the PNG files and a
// manifest (fixtures.json) naming each planted number and its quadrant.
//
//   kelvane_fixture_generator <output folder>
//
// Needs the fonts "Liberation Sans", "DejaVu Sans" and "Open Sans".

#include "KelvaneTypes.h"
#include "pii/StringTracker.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Builds test pictures from drawing functions that share one canvas class, Screen, and records
// where the planted values lie. main hands each drawing function a new Screen; the function clears
// it and then paints from back to front, later calls covering earlier ones. A helper that is given
// a kind also stores a Planted entry, with a pixel box measured in the current font. main then
// turns those entries into one manifest object and saves the image, which ends painting on that
// Screen. The painter's font is shared state: helpers measure and draw with the font set last, so
// font() has to come before the text it is meant for.
constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;

// A value the manifest will list. The kind is free text copied to the manifest as it is, so its
// spelling has to match what the reader of fixtures.json compares it with.
struct Planted {
    QString kind;
    QString text;
    // In screen pixels with the origin at the top left; manifest() converts it to the normalized
    // form with the origin at the lower left.
    QRect box;
};

// One screen being drawn, with what was planted on it.
class Screen {
public:
    // A new RGB32 image has undefined pixels, so a drawing function has to call clear() before
    // anything else. Antialiasing is set for shapes and for text separately, because one hint does
    // not imply the other.
    Screen() : image_(screenWidth, screenHeight, QImage::Format_RGB32), painter_(&image_) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
    }
    // The painter holds a pointer to this object's own image, so a copy would have no meaningful
    // painter. main builds one Screen per picture instead.
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void clear(QColor background) { painter_.fillRect(image_.rect(), background); }
    QPainter& painter() { return painter_; }

    // The size is in pixels, not points, so the glyphs do not depend on the resolution the
    // platform reports. The font stays set until the next call, also across helpers, and
    // windowChrome() changes it too.
    void font(const QString& family, int pixelSize, bool bold = false) {
        QFont f(family);
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        painter_.setFont(f);
    }

    // Draws text with its baseline at y; returns the box of its ink.
    QRect text(int x, int y, const QString& text, QColor color = QColor(30, 30, 30)) {
        // The box comes from font metrics, not from the painted pixels: it is as wide as the
        // text's advance and as high as a full line, from the ascent down through the descent.
        // With a baseline at 200, an ascent of 15 and a height of 19 it covers y 185 to 203, even
        // when the text is digits without descenders.
        painter_.setPen(color);
        painter_.drawText(x, y, text);
        const QFontMetrics metrics(painter_.font());
        return QRect(x, y - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    }

    // Draws and records in one step, so the recorded box cannot drift from the drawn position. The
    // entry holds the number exactly as written, with its spaces or dashes.
    void plant(const QString& kind, int x, int y, const QString& number, QColor color = QColor(30, 30, 30)) {
        planted_.push_back(Planted{kind, number, text(x, y, number, color)});
    }

    // Records a value without drawing it, for text that reached the picture another way.
    // ledgerAt() needs this because it paints its rows on a separate page image.
    void addPlanted(const QString& kind, const QString& number, const QRect& box) {
        planted_.push_back(Planted{kind, number, box});
    }

    void fill(const QRect& rect, QColor color) { painter_.fillRect(rect, color); }

    // The half-pixel inset puts the centre of the 1 pixel pen on pixel centres. The border then
    // fills exactly the outermost pixels of the rectangle; without the inset, antialiasing would
    // spread it over two rows and columns at half strength.
    void frame(const QRect& rect, QColor color, int radius = 4) {
        painter_.setPen(QPen(color, 1));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

    // The label is centred in the current font and never recorded. The brush is left set to the
    // button's colour, so code that draws shapes afterwards has to set its own.
    void button(const QRect& rect, const QString& label, QColor color, QColor textColor = Qt::white) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(color);
        painter_.drawRoundedRect(rect, 6, 6);
        painter_.setPen(textColor);
        painter_.drawText(rect, Qt::AlignCenter, label);
    }

    // A labelled text field whose value may be planted.
    void field(int x, int y, int width, const QString& label, const QString& value, const QString& plantedKind = {}) {
        // y is the baseline of the label, not the top of the field. The box starts 8 pixels below
        // it and is 36 high, and the value's baseline is 24 pixels into the box: for y = 200 the
        // box covers 208 to 243 and the value sits on 232. These offsets are fixed, so they suit
        // only a modest font size.
        text(x, y, label, QColor(90, 90, 90));
        const QRect box(x, y + 8, width, 36);
        fill(box, Qt::white);
        frame(box, QColor(180, 180, 185));
        // An empty kind, the default, means that the value is scenery: it is drawn the same way
        // but does not reach the manifest.
        if (plantedKind.isEmpty())
            text(x + 12, y + 32, value);
        else
            plant(plantedKind, x + 12, y + 32, value);
    }

    // A text box as a browser draws one: a border of `borderWidth` around
    // `fillColor`, the value `padding` pixels from the left border and
    // centred vertically. A focused box has a ring around its border.
    struct BoxStyle {
        // The defaults describe an unfocused box; a caller changes just the members that differ.
        // Padding counts from the inside of the border, so the text starts borderWidth + padding
        // from the outer left edge.
        QColor fillColor = Qt::white;
        QColor borderColor = QColor(118, 118, 118);
        int borderWidth = 1;
        int radius = 2;
        int padding = 4;
        QColor textColor = QColor(20, 20, 20);
        // No value means no ring. The ring lies outside the box's rectangle, so a caller that sets
        // it must leave 3 pixels free around the box.
        std::optional<QColor> focusRing;
    };
    // Paints ring, border, fill and text in that order, each covering the middle of the one
    // before. The rectangle is the outer edge of the border.
    void textBox(const QRect& rect, const QString& value, const BoxStyle& style, const QString& plantedKind = {}) {
        if (style.focusRing) {
            painter_.setPen(Qt::NoPen);
            painter_.setBrush(*style.focusRing);
            // The radius grows by the same 3 pixels as the rectangle, which keeps the ring equally
            // wide around the corners.
            painter_.drawRoundedRect(QRectF(rect).adjusted(-3, -3, 3, 3), style.radius + 3, style.radius + 3);
        }
        // The border is not stroked: the whole rectangle is filled with the border colour, and the
        // smaller fill on top leaves a rim of borderWidth pixels. This gives a solid rim for even
        // and odd widths without half-pixel offsets.
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(style.borderColor);
        painter_.drawRoundedRect(QRectF(rect), style.radius, style.radius);
        painter_.setBrush(style.fillColor);
        // The inner corner shares its centre with the outer one, so its radius is smaller by the
        // border width: 4 - 2 = 2 for the focused boxes in fields(). The clamp keeps a border
        // thicker than the radius from giving a negative value, and makes the inner corners square
        // then.
        const int inner = std::max(0, style.radius - style.borderWidth);
        painter_.drawRoundedRect(QRectF(rect).adjusted(style.borderWidth, style.borderWidth, -style.borderWidth, -style.borderWidth),
                                 inner, inner);
        // Only the left edge moves, so the text is still centred on the full height of the box.
        // With a left edge at 160, a border of 2 and a padding of 8 it starts at x = 170. Nothing
        // clips on the right; the box must be wide enough for its value.
        textIn(rect.adjusted(style.borderWidth + style.padding, 0, 0, 0), value, style.textColor, plantedKind);
    }

    // A chat bubble around one or more lines, `padding` pixels all round.
    void bubble(QPoint topLeft, const QStringList& lines, QColor fillColor, QColor textColor, int padding, int radius,
                const QString& plantedKind = {}, const QString& plantedNumber = {}) {
        // The bubble takes its size from its text, so the font has to be set before the call. The
        // widest line decides the width, and two lines with a padding of 8 give a height of two
        // line heights plus 16.
        const QFontMetrics metrics(painter_.font());
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        const int lineHeight = metrics.height();
        const QRect rect(topLeft, QSize(width + 2 * padding, lineHeight * static_cast<int>(lines.size()) + 2 * padding));
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(fillColor);
        painter_.drawRoundedRect(QRectF(rect), radius, radius);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The first baseline is one ascent below the padding, and each further line is one
            // line height lower, so the lines fill the space inside the padding exactly.
            const int baseline = rect.top() + padding + lineHeight * static_cast<int>(i) + metrics.ascent();
            const QString& line = lines.at(i);
            text(rect.left() + padding, baseline, line, textColor);
            // Searching for an empty string would succeed at position 0 and record an empty entry,
            // hence the explicit -1. The number must stand whole on one line to be found, and only
            // its first occurrence in a line is recorded.
            const qsizetype at = plantedNumber.isEmpty() ? -1 : line.indexOf(plantedNumber);
            if (at >= 0) {
                // The box begins after the words in front of the number: for "Thanks! Confirming
                // 5105-..." the position is 19, and the advance of those 19 characters is added to
                // the left edge. The line has already been drawn whole, so the entry is stored
                // directly; plant() would paint the number a second time.
                const int x = rect.left() + padding + metrics.horizontalAdvance(line.left(at));
                planted_.push_back(Planted{plantedKind, plantedNumber,
                                           QRect(x, baseline - metrics.ascent(), metrics.horizontalAdvance(plantedNumber), lineHeight)});
            }
        }
    }

    // Text centred vertically in a rectangle, from its left edge.
    void textIn(const QRect& rect, const QString& value, QColor color, const QString& plantedKind = {}) {
        // Centres the font's line height, not the visible glyphs, so values with and without
        // descenders share a baseline in a row of cells. With a rectangle 22 high and a line
        // height of 15, the text begins (22 - 15) / 2 = 3 pixels down. The rectangle's width is
        // not used: long text runs past its right edge.
        const QFontMetrics metrics(painter_.font());
        const int baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();
        if (plantedKind.isEmpty())
            text(rect.left(), baseline, value, color);
        else
            plant(plantedKind, rect.left(), baseline, value, color);
    }

    // Paints a title bar over y 0 to 37, so page content starts at 38. It has to follow clear(),
    // which would wipe it out.
    void windowChrome(const QString& title, QColor bar = QColor(232, 232, 236)) {
        fill(QRect(0, 0, screenWidth, 38), bar);
        painter_.setPen(Qt::NoPen);
        const QColor lights[] = {QColor(255, 95, 86), QColor(255, 189, 46), QColor(39, 201, 63)};
        for (int i = 0; i < 3; ++i) {
            painter_.setBrush(lights[i]);
            painter_.drawEllipse(QPoint(20 + i * 22, 19), 6, 6);
        }
        // This font stays active after the call, so a screen sets its own font again before its
        // first text. The title starts at x = 880 whatever its length; it is not measured.
        font(QStringLiteral("Liberation Sans"), 14, true);
        text(screenWidth / 2 - 80, 25, title, QColor(60, 60, 60));
    }

    // Reads only the stored boxes, never the image, so it works before or after save(). Each entry
    // gets its pixel box as x, y, width and height, and a quadrant worked out from the normalized
    // corners. A screen without planted values gives an empty list.
    QJsonObject manifest(const QString& file) const {
        QJsonArray items;
        for (const Planted& p : planted_) {
            // The recognizer reports boxes normalized, with the origin at the lower left.
            const QPointF bottomLeft(double(p.box.left()) / screenWidth, 1.0 - double(p.box.bottom() + 1) / screenHeight);
            // QRect::right() and bottom() name the last pixel inside the box, so 1 is added to get
            // the outer edge. Subtracting from 1 flips the vertical axis: a box top at y = 218
            // becomes 1 - 218 / 1080, about 0.798, which is in the upper half.
            const QPointF topRight(double(p.box.right() + 1) / screenWidth, 1.0 - double(p.box.top()) / screenHeight);
            items.append(QJsonObject{
                {QStringLiteral("kind"), p.kind},
                {QStringLiteral("text"), p.text},
                {QStringLiteral("box"), QJsonArray{p.box.x(), p.box.y(), p.box.width(), p.box.height()}},
                {QStringLiteral("quadrant"), kelvane::caseName(kelvane::piiQuadrantDetection(bottomLeft, topRight))},
            });
        }
        return QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("planted"), items}};
    }

    // Ends painting before the image is written, so nothing is still pending and the painter no
    // longer holds the image. Drawing on this Screen is not possible afterwards. Returns false if
    // the file cannot be written.
    bool save(const QString& path) {
        painter_.end();
        return image_.save(path, "PNG");
    }

private:
    // Must stay declared before the painter: members are built in this order and destroyed in
    // reverse, so the image exists before the painter opens on it and outlives it.
    QImage image_;
    QPainter painter_;
    // In drawing order, which is also the order in the manifest.
    std::vector<Planted> planted_;
};

// Harmless sentences for lists and notes. Most callers wrap the index with the size, but
// identity() reads entries 0 to 7 directly, so the list must keep at least eight.
const QStringList filler{
    QStringLiteral("Order status updated after the customer called support"),
    QStringLiteral("Delivery window moved to next Tuesday between 9 and 12"),
    QStringLiteral("Replacement device shipped with tracking reference"),
    QStringLiteral("Customer asked about the warranty for the second device"),
    QStringLiteral("Invoice sent again to the billing contact on file"),
    QStringLiteral("Subscription renews on the first day of each month"),
    QStringLiteral("Refund approved by the team lead, pending transfer"),
    QStringLiteral("Account verified with two questions and a code"),
};

// Screens pick these by fixed index, 0 to 3, so removing or reordering entries changes pictures or
// reads past the end.
const QStringList addresses{
    QStringLiteral("1200 Harbor Boulevard, Suite 400, Oakland, CA 94607"),
    QStringLiteral("77 Kingsway Road, Flat 3B, Manchester M19 2LF"),
    QStringLiteral("Rua das Flores 215, Apto 82, Curitiba PR 80020-090"),
    QStringLiteral("48 Rideau Street, Ottawa, ON K1N 5W8"),
};

// Used both by fixed index, 0 to 3, and in turn with a wrapped index. These addresses are drawn as
// plain text and do not appear in the manifest.
const QStringList emails{
    QStringLiteral("maria.lopez@example.com"),
    QStringLiteral("j.okafor@mailbox.example.org"),
    QStringLiteral("support-team@shop.example.net"),
    QStringLiteral("chen.wei@example.co.uk"),
};

// A web shop's checkout page: the payment form, with the card number top left.
void checkout(Screen& s) {
    s.clear(QColor(246, 247, 249));
    s.windowChrome(QStringLiteral("Checkout - Example Shop"));
    s.font(QStringLiteral("Liberation Sans"), 26, true);
    s.text(120, 110, QStringLiteral("Payment"));
    s.font(QStringLiteral("Liberation Sans"), 16);
    s.text(120, 150, QStringLiteral("Enter your card information"), QColor(70, 70, 70));
    // The only value recorded here. The date, the short code and the name go through the same
    // helper without a kind, so they look alike on screen but stay out of the manifest.
    s.field(120, 200, 520, QStringLiteral("Credit/Debit Card Number"), QStringLiteral("4111 1111 1111 1111"), QStringLiteral("CreditCard"));
    s.field(120, 290, 240, QStringLiteral("Expiration MM/YY"), QStringLiteral("08/27"));
    s.field(400, 290, 240, QStringLiteral("CVV"), QStringLiteral("123"));
    s.field(120, 380, 520, QStringLiteral("Name on card"), QStringLiteral("Maria Lopez"));
    s.text(120, 470, QStringLiteral("We accept Visa, Mastercard, AMEX and Discover"), QColor(90, 90, 90));
    s.button(QRect(120, 500, 520, 48), QStringLiteral("Pay now"), QColor(30, 100, 220));

    s.font(QStringLiteral("Liberation Sans"), 20, true);
    s.text(1100, 110, QStringLiteral("Order summary"));
    s.font(QStringLiteral("Liberation Sans"), 16);
    const QStringList items{QStringLiteral("Wireless keyboard"), QStringLiteral("USB-C cable, 2 m"),
                            QStringLiteral("Laptop sleeve 14 inch"), QStringLiteral("Screen cleaning kit")};
    for (int i = 0; i < items.size(); ++i) {
        s.text(1100, 160 + i * 40, items[i]);
        s.text(1600, 160 + i * 40, QStringLiteral("$%1.99").arg(19 + i * 12));
    }
    s.fill(QRect(1100, 330, 560, 1), QColor(200, 200, 205));
    s.text(1100, 370, QStringLiteral("Total"));
    s.text(1600, 370, QStringLiteral("$139.96"));
    s.text(1100, 640, QStringLiteral("Shipping to"), QColor(90, 90, 90));
    s.text(1100, 670, addresses[0]);
    s.text(1100, 700, emails[0]);
}

// A dense customer-records window, card number in the bottom right quarter.
void records(Screen& s) {
    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Customer Records"));
    s.fill(QRect(0, 38, 260, screenHeight - 38), QColor(238, 240, 244));
    s.font(QStringLiteral("DejaVu Sans"), 13);
    const QStringList sections{QStringLiteral("Inbox"), QStringLiteral("Cases"), QStringLiteral("Customers"),
                               QStringLiteral("Orders"), QStringLiteral("Returns"), QStringLiteral("Reports"),
                               QStringLiteral("Settings")};
    for (int i = 0; i < sections.size(); ++i)
        s.text(24, 80 + i * 32, sections[i], QColor(50, 50, 60));

    s.font(QStringLiteral("DejaVu Sans"), 13, true);
    const QStringList headers{QStringLiteral("Case"), QStringLiteral("Customer"), QStringLiteral("E-mail"), QStringLiteral("Note")};
    // Left edges of the columns, shared by the headings and the rows. recordsOneLineChanged()
    // repeats the last one, 900, so the two have to change together.
    const int columns[] = {290, 400, 620, 900};
    for (int c = 0; c < 4; ++c)
        s.text(columns[c], 70, headers[c], QColor(80, 80, 90));
    s.font(QStringLiteral("DejaVu Sans"), 13);
    const QStringList names{QStringLiteral("Maria Lopez"), QStringLiteral("James Okafor"), QStringLiteral("Chen Wei"),
                            QStringLiteral("Anna Schmidt"), QStringLiteral("Luis Herrera"), QStringLiteral("Priya Nair")};
    // The baselines run from 100 to 646, which ends the table above the rule at 690. Names,
    // addresses and notes repeat after 6, 4 and 8 rows, so a combination would come back only
    // after 24, and no two of these 22 rows agree in all three.
    for (int row = 0; row < 22; ++row) {
        const int y = 100 + row * 26;
        // The stripe is as high as the row spacing and starts 18 above the baseline, so it fills
        // its row without touching the next. It has to be painted before the row's text.
        if (row % 2 == 1)
            s.fill(QRect(270, y - 18, 1640, 26), QColor(248, 249, 251));
        s.text(columns[0], y, QStringLiteral("C-%1").arg(40210 + row * 7));
        s.text(columns[1], y, names[row % names.size()]);
        s.text(columns[2], y, emails[row % emails.size()]);
        s.text(columns[3], y, filler[row % filler.size()]);
    }

    s.fill(QRect(270, 690, 1650, 1), QColor(210, 210, 215));
    s.font(QStringLiteral("DejaVu Sans"), 15, true);
    s.text(290, 730, QStringLiteral("Selected customer"));
    s.font(QStringLiteral("DejaVu Sans"), 13);
    s.text(290, 770, QStringLiteral("Name: Maria Lopez"));
    s.text(290, 800, QStringLiteral("Address: ") + addresses[1]);
    s.text(290, 830, QStringLiteral("E-mail: ") + emails[1]);
    s.text(290, 860, QStringLiteral("Phone: +1 415 555 0182"));
    s.text(1100, 770, QStringLiteral("Payment method on file"));
    s.text(1100, 800, QStringLiteral("Card number:"));
    // Drawn apart from its label so that the recorded box covers the digits alone. Its start at x
    // 1210 and baseline 800 lie right of the middle at 960 and below the middle at 540.
    s.plant(QStringLiteral("CreditCard"), 1210, 800, QStringLiteral("5555 5555 5555 4444"));
    s.text(1100, 830, QStringLiteral("Expires 11/26"));
    s.text(1100, 890, QStringLiteral("Last contact: 12 March, by phone"));
}

// A mail client; the message quotes a card number low on the left.
void mail(Screen& s) {
    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Mail"));
    s.fill(QRect(0, 38, 560, screenHeight - 38), QColor(245, 245, 247));
    s.font(QStringLiteral("Open Sans"), 14, true);
    for (int i = 0; i < 10; ++i) {
        const int y = 80 + i * 90;
        // Set again on each pass because the preview line below leaves the regular 13 pixel font
        // active.
        s.font(QStringLiteral("Open Sans"), 14, true);
        s.text(24, y, QStringLiteral("Ticket #%1 from ").arg(88120 + i) + emails[i % emails.size()], QColor(40, 40, 40));
        s.font(QStringLiteral("Open Sans"), 13);
        s.text(24, y + 26, filler[i % filler.size()], QColor(110, 110, 110));
    }
    s.font(QStringLiteral("Open Sans"), 22, true);
    s.text(600, 100, QStringLiteral("Re: Problem with my last payment"));
    s.font(QStringLiteral("Open Sans"), 15);
    const QStringList body{
        QStringLiteral("Hello,"),
        QStringLiteral("my order was charged twice and I would like one of the payments refunded."),
        QStringLiteral("I live at ") + addresses[2] + QStringLiteral(" and the parcel has not arrived yet."),
        QStringLiteral("You can reach me at ") + emails[3] + QStringLiteral(" at any time."),
        QStringLiteral("Thank you for your help,"),
        QStringLiteral("Chen Wei"),
    };
    for (int i = 0; i < body.size(); ++i)
        s.text(600, 160 + i * 34, body[i]);
    s.text(600, 700, QStringLiteral("The card that was charged:"));
    // At x 600 and baseline 734 the number is left of 960 and below 540. It stands alone on its
    // line, with its label one 34 pixel step above, so label and number do not share a row.
    s.plant(QStringLiteral("CreditCard"), 600, 734, QStringLiteral("4012 8888 8888 1881"));
    s.text(600, 768, QStringLiteral("Please do not share it any further."));
}

// A dark terminal and chat; a card number pasted in the top right quarter.
void dark(Screen& s) {
    s.clear(QColor(30, 31, 34));
    s.windowChrome(QStringLiteral("Support Chat"), QColor(50, 51, 56));
    s.font(QStringLiteral("DejaVu Sans"), 14);
    for (int i = 0; i < 16; ++i)
        s.text(40, 90 + i * 30, filler[i % filler.size()], QColor(200, 200, 205));
    s.fill(QRect(1000, 60, 880, 420), QColor(45, 46, 52));
    s.font(QStringLiteral("DejaVu Sans"), 15);
    s.text(1030, 110, QStringLiteral("Customer: here is the card you asked for"), QColor(230, 230, 235));
    // The light colour is passed explicitly: the default ink is nearly black and would hardly show
    // on this panel.
    s.plant(QStringLiteral("CreditCard"), 1030, 150, QStringLiteral("6011 1111 1111 1117"), QColor(240, 240, 245));
    s.text(1030, 190, QStringLiteral("Advisor: thanks, please remove it from the chat"), QColor(150, 200, 255));
    s.text(1030, 230, emails[2], QColor(230, 230, 235));
    s.font(QStringLiteral("DejaVu Sans"), 14);
    for (int i = 0; i < 10; ++i)
        s.text(1030, 560 + i * 30, QStringLiteral("$ tail -f /var/log/orders.log  # entry %1").arg(i), QColor(120, 220, 120));
}

// An identity check form: national numbers, no card.
void identity(Screen& s) {
    s.clear(QColor(250, 250, 250));
    s.windowChrome(QStringLiteral("Identity Verification"));
    s.font(QStringLiteral("Liberation Sans"), 24, true);
    s.text(120, 110, QStringLiteral("Verify the customer"));
    s.font(QStringLiteral("Liberation Sans"), 16);
    // The four national numbers form two columns and two rows; each starts left of x 960 and above
    // y 540. The kind, not the visible label, is what the manifest reports: the field labelled
    // "NRIC" is listed as SingaporeIDCardNumber.
    s.field(120, 170, 420, QStringLiteral("Social Security Number"), QStringLiteral("123-45-6789"), QStringLiteral("SSN"));
    s.field(600, 170, 420, QStringLiteral("CPF"), QStringLiteral("111.444.777-35"), QStringLiteral("CPF"));
    s.field(120, 270, 420, QStringLiteral("Social Insurance Number"), QStringLiteral("046 454 286"), QStringLiteral("SocialInsuranceNumber"));
    s.field(600, 270, 420, QStringLiteral("NRIC"), QStringLiteral("S1234567D"), QStringLiteral("SingaporeIDCardNumber"));
    s.field(120, 370, 420, QStringLiteral("Full name"), QStringLiteral("Anna Schmidt"));
    s.field(600, 370, 420, QStringLiteral("E-mail"), emails[1]);
    s.field(120, 470, 900, QStringLiteral("Address"), addresses[3]);
    s.button(QRect(120, 570, 200, 44), QStringLiteral("Verify"), QColor(40, 150, 90));
    s.font(QStringLiteral("Liberation Sans"), 15);
    for (int i = 0; i < 8; ++i)
        s.text(1200, 190 + i * 34, filler[i], QColor(90, 90, 90));
}

// The dense records screen with one line of its table changed.
void recordsOneLineChanged(Screen& s) {
    // Reuses the whole records screen and paints over one cell, so the picture differs from it in
    // that cell only. The planted entry made by records() stays in place, and both pictures list
    // the same number and box.
    records(s);
    s.font(QStringLiteral("DejaVu Sans"), 13);
    // Row 5 of the table, at baseline 100 + 130 = 230. It is an odd row and therefore striped,
    // which is why the patch below uses the stripe's colour; an even row would need white. The
    // patch spans y 212 to 237, the full row, so nothing of the old note remains.
    const int y = 100 + 5 * 26;
    s.fill(QRect(900, y - 18, 1000, 26), QColor(248, 249, 251));
    s.text(900, y, QStringLiteral("Customer called again, case escalated to billing"));
}

// A web form whose values sit in bordered input boxes, as a browser draws
// them: the default box (thin grey border, little padding, small text) and a
// focused one (blue border with a ring).
void fields(Screen& s) {
    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Billing details - Example Store"));
    s.font(QStringLiteral("Liberation Sans"), 24, true);
    s.text(160, 110, QStringLiteral("Billing details"));
    Screen::BoxStyle plain;
    Screen::BoxStyle focused;
    // These settings apply to both boxes of the second row. With a border of 2 and a padding of 8
    // their text starts 10 pixels in, against 1 + 4 = 5 in the plain boxes.
    focused.borderColor = QColor(26, 115, 232);
    focused.borderWidth = 2;
    focused.radius = 4;
    focused.padding = 8;
    focused.focusRing = QColor(174, 203, 250);

    s.font(QStringLiteral("Liberation Sans"), 13);
    s.text(160, 160, QStringLiteral("Card holder"), QColor(60, 60, 60));
    s.textBox(QRect(160, 168, 300, 22), QStringLiteral("Luis Herrera"), plain);
    s.text(160, 220, QStringLiteral("Card number"), QColor(60, 60, 60));
    // Dashed digits in a box just 22 pixels high, so the border runs close above and below the
    // text. The security code beside it is drawn in the same style without a kind.
    s.textBox(QRect(160, 228, 300, 22), QStringLiteral("4111-1111-1111-1111"), plain, QStringLiteral("CreditCard"));
    s.text(500, 220, QStringLiteral("Security code"), QColor(60, 60, 60));
    s.textBox(QRect(500, 228, 60, 22), QStringLiteral("737"), plain);

    s.font(QStringLiteral("Liberation Sans"), 15);
    s.text(160, 300, QStringLiteral("Second card for split payments"), QColor(60, 60, 60));
    s.font(QStringLiteral("Liberation Sans"), 16);
    // A 15-digit number, grouped 4-6-5 instead of in fours. Its box is the text's own, not the
    // input field's, so border and ring lie outside what the manifest gives.
    s.textBox(QRect(160, 312, 360, 37), QStringLiteral("3782 822463 10005"), focused, QStringLiteral("CreditCard"));
    s.textBox(QRect(540, 312, 100, 37), QStringLiteral("09/28"), focused);

    s.font(QStringLiteral("Liberation Sans"), 13);
    const QStringList notes{QStringLiteral("Billing address is the same as the shipping address"),
                            QStringLiteral("Receipts go to the e-mail address on the account"),
                            QStringLiteral("Payments are taken when the order ships")};
    for (int i = 0; i < notes.size(); ++i)
        s.text(160, 400 + i * 24, notes[i], QColor(90, 90, 90));
    s.button(QRect(160, 490, 200, 36), QStringLiteral("Place order"), QColor(26, 115, 232));

    s.font(QStringLiteral("Liberation Sans"), 16, true);
    s.text(1100, 110, QStringLiteral("Your order"));
    s.font(QStringLiteral("Liberation Sans"), 13);
    s.textBox(QRect(1100, 140, 300, 22), QStringLiteral("Gift card or promo code"), plain);
    s.text(1100, 200, QStringLiteral("Subtotal"));
    s.text(1500, 200, QStringLiteral("$84.50"));
    s.text(1100, 224, QStringLiteral("Shipping"));
    s.text(1500, 224, QStringLiteral("$4.99"));
}

// A messenger with card numbers in bubbles: white text in the blue bubbles
// sent, dark text in the grey bubbles received.
void chat(Screen& s) {
    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Messages"));
    s.fill(QRect(0, 38, 420, screenHeight - 38), QColor(246, 246, 246));
    s.font(QStringLiteral("Open Sans"), 14, true);
    const QStringList contacts{QStringLiteral("Anna Schmidt"), QStringLiteral("Support desk"), QStringLiteral("Chen Wei"),
                               QStringLiteral("James Okafor")};
    for (int i = 0; i < contacts.size(); ++i)
        s.text(30, 90 + i * 64, contacts[i], QColor(30, 30, 30));
    s.font(QStringLiteral("Open Sans"), 13);
    // The offset of 3 gives the contacts entries 3 to 6 of the list. The cut at 40 characters
    // keeps the preview inside the 420 pixel side panel, and it adds no ellipsis.
    for (int i = 0; i < contacts.size(); ++i)
        s.text(30, 112 + i * 64, filler[(i + 3) % filler.size()].left(40), QColor(120, 120, 120));

    const QColor sent(10, 132, 255);
    const QColor received(233, 233, 235);
    // Set before the first bubble, because bubble() both measures and draws with the current font.
    s.font(QStringLiteral("Open Sans"), 15);
    s.bubble(QPoint(480, 120), {QStringLiteral("Hi, I need to change the card on my subscription")}, received,
             QColor(20, 20, 20), 8, 16);
    s.bubble(QPoint(1280, 190), {QStringLiteral("Sure, which card should we use?")}, sent, Qt::white, 8, 16);
    // The number is the second line of the bubble. bubble() looks through both lines, finds
    // nothing in the first and records the second with a box one line high.
    s.bubble(QPoint(480, 260), {QStringLiteral("This one please"), QStringLiteral("3714 496353 98431")}, received,
             QColor(20, 20, 20), 8, 16, QStringLiteral("CreditCard"), QStringLiteral("3714 496353 98431"));
    // The number sits inside a sentence, with a question mark directly after it. The recorded box
    // leaves out both the words before it and the mark.
    s.bubble(QPoint(1120, 380), {QStringLiteral("Thanks! Confirming 5105-1051-0510-5100?")}, sent, Qt::white, 8, 16,
             QStringLiteral("CreditCard"), QStringLiteral("5105-1051-0510-5100"));
    s.bubble(QPoint(480, 460), {QStringLiteral("No, that one was cancelled last month")}, received, QColor(20, 20, 20), 8, 16);
    s.font(QStringLiteral("Open Sans"), 13);
    s.text(480, 1040, QStringLiteral("Type a message"), QColor(150, 150, 150));
}

// A spreadsheet: small text in ruled cells, card numbers written every way.
void spreadsheet(Screen& s) {
    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Payments.xlsx"));
    s.fill(QRect(0, 38, screenWidth, 60), QColor(243, 243, 243));
    s.font(QStringLiteral("Liberation Sans"), 12);
    s.text(20, 74, QStringLiteral("Home    Insert    Page Layout    Formulas    Data    Review    View"), QColor(50, 50, 50));

    constexpr int top = 110;
    constexpr int rowHeight = 20;
    // Seven edges for six columns: column c lies between columns[c] and columns[c + 1], and the
    // last edge is also the width of the sheet. The first column holds the row numbers.
    const int columns[] = {0, 40, 200, 400, 600, 760, 960};
    const QColor grid(208, 208, 208);
    const QStringList headers{QStringLiteral("Customer"), QStringLiteral("Card"), QStringLiteral("Reference"),
                              QStringLiteral("Amount"), QStringLiteral("Status")};
    const QStringList names{QStringLiteral("Maria Lopez"), QStringLiteral("James Okafor"), QStringLiteral("Chen Wei"),
                            QStringLiteral("Anna Schmidt"), QStringLiteral("Luis Herrera"), QStringLiteral("Priya Nair")};
    // Keyed by loop row, where 0 is the heading, so usable keys are 1 to 23. The numbers have 16,
    // 16, 13, 19 and 14 digits and are written plain, dashed, plain, spaced and spaced. Rows
    // without a key leave the card cell empty.
    const std::vector<std::pair<int, QString>> cards{
        {2, QStringLiteral("4012888888881881")},
        {5, QStringLiteral("6011-0009-9013-9424")},
        {9, QStringLiteral("4222222222222")},
        {13, QStringLiteral("4123 4567 8901 2345 677")},
        {17, QStringLiteral("3056 930902 5904")},
    };
    // Counts the heading row. The loop runs one step further to draw the closing line at y 110 +
    // 24 * 20 = 590, and then stops before it fills any cell.
    constexpr int rows = 24;
    s.fill(QRect(0, top, columns[6], rowHeight), QColor(230, 230, 230));
    s.font(QStringLiteral("Liberation Sans"), 11);
    for (int row = 0; row <= rows; ++row) {
        const int y = top + row * rowHeight;
        s.fill(QRect(0, y, columns[6], 1), grid);
        if (row == rows)
            break;
        // Numbered from 1 with the heading included, as a spreadsheet does, so the card with key 2
        // stands beside the number 3.
        s.textIn(QRect(columns[0] + 4, y, 36, rowHeight), QString::number(row + 1), QColor(90, 90, 90));
        if (row == 0) {
            // The headings start one column to the right of the row numbers, hence c + 1 and c +
            // 2. With five headings the highest index is 6, the last edge; a sixth heading would
            // need another edge.
            for (int c = 0; c < headers.size(); ++c)
                s.textIn(QRect(columns[c + 1] + 3, y, columns[c + 2] - columns[c + 1] - 3, rowHeight), headers[c], QColor(30, 30, 30));
            continue;
        }
        s.textIn(QRect(columns[1] + 3, y, 150, rowHeight), names[row % names.size()], QColor(20, 20, 20));
        const auto card = std::find_if(cards.begin(), cards.end(), [&](const auto& c) { return c.first == row; });
        if (card != cards.end())
            s.textIn(QRect(columns[2] + 3, y, 190, rowHeight), card->second, QColor(20, 20, 20), QStringLiteral("CreditCard"));
        s.textIn(QRect(columns[3] + 3, y, 190, rowHeight), QStringLiteral("INV-%1").arg(20480 + row * 13), QColor(20, 20, 20));
        // The cents are padded to two digits so that the amounts keep their form: row 1 gives
        // 19.03 and row 23 gives 173.69.
        s.textIn(QRect(columns[4] + 3, y, 150, rowHeight), QStringLiteral("%1.%2").arg(12 + row * 7).arg(row * 3 % 100, 2, 10, QLatin1Char('0')), QColor(20, 20, 20));
        s.textIn(QRect(columns[5] + 3, y, 190, rowHeight), row % 3 == 0 ? QStringLiteral("Refunded") : QStringLiteral("Paid"), QColor(20, 20, 20));
    }
    // The vertical lines come last, over the row backgrounds and text. Cells do not clip, so text
    // too long for its column would be crossed by a line here.
    for (int c : columns)
        s.fill(QRect(c, top, 1, rows * rowHeight), grid);
}

// A sheet whose every cell has a thin border, as a spreadsheet draws "all
// borders": 11 to 13 px text a few pixels from the cell's lines, card numbers
// of 15 and 16 digits written spaced, dashed and plain among other numbers.
// The dense sheet packs rows and columns as tightly as such text allows; the
// sparse one leaves room around the text.
void borderedGrid(Screen& s, bool dense) {
    s.clear(Qt::white);
    s.windowChrome(dense ? QStringLiteral("Reconciliation.xlsx") : QStringLiteral("Refunds.xlsx"));
    // Both variants fit the screen from y 60 down: 56 rows of 17 end at 1012, and 30 rows of 26
    // end at 840. More or higher rows must stay below 1080.
    const int rowHeight = dense ? 17 : 26;
    const int top = 60;
    const int rows = dense ? 56 : 30;
    const std::vector<int> widths = dense ? std::vector<int>{30, 118, 150, 150, 128, 112, 96, 102, 78, 74, 150, 84}
                                          : std::vector<int>{40, 170, 210, 170, 140, 110, 130};
    // A running sum that turns widths into edges, one more than there are columns. The dense sheet
    // starts 8, 38, 156, 306 and ends at 1280.
    std::vector<int> columns{dense ? 8 : 60};
    for (int width : widths)
        columns.push_back(columns.back() + width);
    const QColor border = dense ? QColor(0, 0, 0) : QColor(142, 142, 142);
    // Taken in turn by row, so neighbouring rows differ in size; the heading, row 0, gets 11.
    const int pixelSizes[] = {11, 12, 13};

    // The cards, by row: the text and the column it goes in.
    struct Card {
        // Row 0 is the heading and columns count from 0. A card is looked up only in the free
        // columns, from 2 up to the one before the last; an entry placed elsewhere would never be
        // drawn or recorded.
        int row;
        int column;
        QString text;
    };
    // In the dense sheet the cards move between columns 2, 3, 4 and 10, while the sparse sheet
    // keeps them in column 2. If two entries named the same cell, only the first would appear.
    const std::vector<Card> cards = dense
        ? std::vector<Card>{{3, 2, QStringLiteral("4111 1111 1111 1111")}, {7, 3, QStringLiteral("5500-0000-0000-0004")},
                            {11, 4, QStringLiteral("4012888888881881")}, {12, 2, QStringLiteral("3782 822463 10005")},
                            {16, 3, QStringLiteral("3714-496353-98431")}, {20, 4, QStringLiteral("378734493671000")},
                            {24, 2, QStringLiteral("5105 1051 0510 5100")}, {28, 3, QStringLiteral("6011-0009-9013-9424")},
                            {31, 4, QStringLiteral("5425233430109903")}, {35, 2, QStringLiteral("3400 000000 00009")},
                            {41, 10, QStringLiteral("4000 0566 5566 5556")}, {47, 4, QStringLiteral("5200828282828210")}}
        : std::vector<Card>{{2, 2, QStringLiteral("4242 4242 4242 4242")}, {6, 2, QStringLiteral("3782-822463-10005")},
                            {11, 2, QStringLiteral("6011111111111117")}, {15, 2, QStringLiteral("3714 496353 98431")},
                            {20, 2, QStringLiteral("5555-5555-5555-4444")}, {25, 2, QStringLiteral("378282246310005")}};
    const QStringList names{QStringLiteral("Maria Lopez"), QStringLiteral("James Okafor"), QStringLiteral("Chen Wei"),
                            QStringLiteral("Anna Schmidt"), QStringLiteral("Luis Herrera"), QStringLiteral("Priya Nair"),
                            QStringLiteral("Tom Byrne"), QStringLiteral("Sofia Rossi")};
    const QStringList statuses{QStringLiteral("Settled"), QStringLiteral("Pending"), QStringLiteral("Disputed"),
                               QStringLiteral("Refunded")};

    // Other numbers in the cells that hold no card: references, phones,
    // account numbers, amounts and dates, none of them a card.
    auto other = [&](int row, int column) -> QString {
        // The form depends on the column's position, not on its heading, so the card columns also
        // hold other numbers. Column 2 of row 1 reads "70023 3347", digit groups like those of a
        // card but fewer of them.
        switch (column % 6) {
        case 0: return QStringLiteral("REF-%1").arg(204810 + row * 37);
        // The remainder is taken before the addition, so the last part lies between 1000 and 9999
        // and has four digits: row 1 gives 1073.
        case 1: return QStringLiteral("(415) 555-%1").arg(1000 + row * 73 % 9000, 4, 10, QLatin1Char('0'));
        case 2: return QStringLiteral("%1 %2").arg(70012 + row * 11).arg(3340 + row * 7);
        case 3: return QStringLiteral("%1.%2").arg(14 + row * 29 % 900).arg(row * 17 % 100, 2, 10, QLatin1Char('0'));
        case 4: return QDate(2025, 1, 6).addDays(row * 3).toString(QStringLiteral("yyyy-MM-dd"));
        default: return QStringLiteral("ACCT %1").arg(88120 + row * 211);
        }
    };

    // The heading's background goes down first; text and grid lines are painted over it.
    s.fill(QRect(columns.front(), top, columns.back() - columns.front(), rowHeight), QColor(232, 236, 242));
    for (int row = 0; row < rows; ++row) {
        const int y = top + row * rowHeight;
        // Set once per row, before textIn() measures its cells. Only the heading is bold.
        s.font(QStringLiteral("Liberation Sans"), pixelSizes[row % 3], row == 0);
        const int padding = dense ? 2 : 5;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            // Skips the 1 pixel grid line on the left and at the top, then adds the padding. In
            // the dense sheet column 2 starts at 156, so its text starts at 159, and 16 pixels of
            // height remain to centre it in.
            const QRect cell(columns[c] + padding + 1, y + 1, widths[c] - padding - 2, rowHeight - 1);
            QString value;
            QString kind;
            if (row == 0) {
                const QStringList headers = dense
                    ? QStringList{QStringLiteral("#"), QStringLiteral("Customer"), QStringLiteral("Card"),
                                  QStringLiteral("Card (old)"), QStringLiteral("Card on file"), QStringLiteral("Account"),
                                  QStringLiteral("Reference"), QStringLiteral("Phone"), QStringLiteral("Batch"),
                                  QStringLiteral("Amount"), QStringLiteral("Replacement"), QStringLiteral("Status")}
                    : QStringList{QStringLiteral("#"), QStringLiteral("Customer"), QStringLiteral("Card"),
                                  QStringLiteral("Reference"), QStringLiteral("Phone"), QStringLiteral("Amount"),
                                  QStringLiteral("Status")};
                // Each variant needs exactly one heading per width, 12 for the dense sheet and 7
                // for the sparse one. A column added to the widths without a heading would read
                // past the end here.
                value = headers[static_cast<qsizetype>(c)];
            } else if (c == 0) {
                value = QString::number(row);
            } else if (c == 1) {
                value = names[row % names.size()];
            } else if (c + 1 == widths.size()) {
                value = statuses[row % statuses.size()];
            } else {
                const auto card = std::find_if(cards.begin(), cards.end(),
                                               [&](const Card& entry) { return entry.row == row && entry.column == int(c); });
                // Checked before the rule for blank cells, so a card shows even in a row that
                // otherwise stays empty, such as row 12 of the dense sheet.
                if (card != cards.end()) {
                    value = card->text;
                    kind = QStringLiteral("CreditCard");
                } else if (row % (dense ? 2 : 3) != 0) {
                    // The remaining cells are filled in odd rows of the dense sheet, and in the
                    // sparse one in rows not divisible by 3. This leaves gaps above and below, so
                    // columns are not unbroken blocks of digits.
                    value = other(row, static_cast<int>(c));
                }
            }
            // The kind is still empty unless a card was found, and then textIn() draws without
            // recording.
            if (!value.isEmpty())
                s.textIn(cell, value, QColor(20, 20, 20), kind);
        }
    }
    // Drawn after the text so that the lines are unbroken. There is one line more than rows, to
    // close the sheet, and the extra pixel of width covers the last vertical line, so the bottom
    // right corner is filled.
    for (int row = 0; row <= rows; ++row)
        s.fill(QRect(columns.front(), top + row * rowHeight, columns.back() - columns.front() + 1, 1), border);
    for (int x : columns)
        s.fill(QRect(x, top, 1, rows * rowHeight), border);
}

// The list in main takes functions with a Screen as their only argument; these two fix the
// variant.
void gridDense(Screen& s) { borderedGrid(s, true); }
void gridSparse(Screen& s) { borderedGrid(s, false); }

// A dark theme: a form with bordered boxes and a chat bubble.
void darkFields(Screen& s) {
    s.clear(QColor(24, 25, 26));
    s.windowChrome(QStringLiteral("Account - Settings"), QColor(45, 45, 48));
    s.font(QStringLiteral("DejaVu Sans"), 20, true);
    s.text(200, 120, QStringLiteral("Payment methods"), QColor(230, 230, 230));
    // Starts from the default style and replaces its light colours. The border width is not set
    // and stays 1.
    Screen::BoxStyle dark;
    dark.fillColor = QColor(36, 37, 38);
    dark.borderColor = QColor(101, 103, 107);
    dark.radius = 6;
    dark.padding = 10;
    dark.textColor = QColor(228, 230, 235);
    s.font(QStringLiteral("DejaVu Sans"), 13);
    s.text(200, 170, QStringLiteral("Default card"), QColor(176, 179, 184));
    s.font(QStringLiteral("DejaVu Sans"), 14);
    // Recorded together with the number in the chat bubble on the right, so this screen has two
    // entries, one in each half.
    s.textBox(QRect(200, 180, 380, 36), QStringLiteral("6011 1111 1111 1117"), dark, QStringLiteral("CreditCard"));
    s.textBox(QRect(600, 180, 120, 36), QStringLiteral("04/29"), dark);
    s.font(QStringLiteral("DejaVu Sans"), 13);
    s.text(200, 260, QStringLiteral("Cards are charged in the currency of your account"), QColor(176, 179, 184));

    // The panel has to come before the bubbles, which are drawn on top of it.
    s.fill(QRect(1000, 80, 760, 600), QColor(36, 37, 38));
    s.font(QStringLiteral("DejaVu Sans"), 14, true);
    s.text(1030, 120, QStringLiteral("Chat with support"), QColor(230, 230, 230));
    s.font(QStringLiteral("DejaVu Sans"), 14);
    s.bubble(QPoint(1030, 150), {QStringLiteral("Which card do you want to remove?")}, QColor(58, 59, 60),
             QColor(228, 230, 235), 9, 18);
    // The number follows "The old one, ", so its box starts 13 characters into the line.
    s.bubble(QPoint(1300, 220), {QStringLiteral("The old one, 5555-5555-5555-4444")}, QColor(0, 132, 255), Qt::white, 9, 18,
             QStringLiteral("CreditCard"), QStringLiteral("5555-5555-5555-4444"));
    s.bubble(QPoint(1030, 290), {QStringLiteral("Done, it is no longer on your account")}, QColor(58, 59, 60),
             QColor(228, 230, 235), 9, 18);
}

// A dense ledger taller than the screen, drawn once; each frame shows it
// from `scrolledBy` pixels down, under a fixed title bar and column header.
// A card number lies in the rows that the 200-pixel scroll brings in.
void ledgerAt(Screen& s, int scrolledBy) {
    // The body starts below the 38 pixel title bar and the 44 pixel column header, at 82, and is
    // 1080 - 82 = 998 pixels high.
    constexpr int bodyTop = 38 + 44;
    constexpr int rowHeight = 24;
    constexpr int bodyHeight = screenHeight - bodyTop;
    const QStringList merchants{QStringLiteral("Grocery market"), QStringLiteral("City transit pass"),
                                QStringLiteral("Electric utility"), QStringLiteral("Online bookstore"),
                                QStringLiteral("Coffee roasters"), QStringLiteral("Hardware supplies"),
                                QStringLiteral("Streaming service"), QStringLiteral("Pharmacy"),
                                QStringLiteral("Airline tickets"), QStringLiteral("Restaurant")};
    const QStringList cities{QStringLiteral("Oakland"), QStringLiteral("Manchester"), QStringLiteral("Curitiba"),
                             QStringLiteral("Ottawa"), QStringLiteral("Dublin"), QStringLiteral("Auckland")};
    const int columns[] = {40, 170, 640, 900, 1120, 1340};

    // One screenful plus 200 pixels, 1198 in total. scrolledBy must therefore stay between 0 and
    // 200; outside that, the copy below would reach beyond the page.
    QImage page(screenWidth, bodyHeight + 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // Lives in its own block because an image accepts one active painter at a time: this one
        // has to end before the second block opens another on the same page.
        QPainter painter(&page);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        // Runs over 50 rows, 0 to 49; the last begins at 1176 and is cut off by the end of the
        // page. The contents depend on the row number alone, so each call draws the same page and
        // the two ledger pictures differ only by the shift.
        for (int row = 0; row * rowHeight < page.height(); ++row) {
            const int y = row * rowHeight + 17;
            // Integer division gives three rows per day, going back in time: rows 0 to 2 share the
            // first date and rows 3 to 5 the day before.
            const QDate date = QDate(2025, 3, 31).addDays(-row / 3);
            painter.drawText(columns[0], y, date.toString(QStringLiteral("dd MMM yyyy")));
            QString description = merchants[row % merchants.size()] + QStringLiteral(", ") + cities[row * 7 % cities.size()];
            // Every fourth row gets an order number, which varies the length of the descriptions
            // and puts more digits among them. Row 1 reads 731593.
            if (row % 4 == 1)
                description += QStringLiteral(" (order %1)").arg(731204 + row * 389);
            painter.drawText(columns[1], y, description);
            painter.drawText(columns[2], y, QStringLiteral("TX%1").arg(98120431 + row * 7919));
            // Remainders are taken before the addition. For row 8 that is 3 + 296 % 290 = 9 and
            // 232 % 100 = 32, so "-9.32".
            painter.drawText(columns[3], y, QStringLiteral("-%1.%2").arg(3 + row * 37 % 290).arg(row * 29 % 100, 2, 10, QLatin1Char('0')));
            painter.drawText(columns[4], y, QStringLiteral("%1.%2").arg(8200 - row * 53).arg(row * 71 % 100, 2, 10, QLatin1Char('0')));
            painter.drawText(columns[5], y, row % 5 == 2 ? QStringLiteral("Pending") : QStringLiteral("Cleared"));
        }
    }
    // The card, in a row that only the scroll shows.
    const QString card = QStringLiteral("4242 4242 4242 4242");
    // (998 + 120) / 24 gives row 46, whose top is at 1104 on the page. That is below the 998
    // pixels seen without a scroll, and at 904 in the body after a scroll of 200, where the row
    // fits whole.
    const int cardRow = (bodyHeight + 120) / rowHeight;
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Row 46 already has a description from the loop, so that cell is wiped first. The patch
        // ends 10 pixels before the next column, which keeps the reference, amount and balance of
        // the row.
        painter.fillRect(QRect(columns[1], cardRow * rowHeight, columns[2] - columns[1] - 10, rowHeight), Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(columns[1], cardRow * rowHeight + 17, QStringLiteral("Refund to card ") + card);
    }

    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Statements - Example Bank"));
    // Cuts the visible window out of the page and puts it under the header. A scroll of 200 is 8
    // rows and 8 pixels, so the rows are cut at a different height in the two frames.
    s.painter().drawImage(QPoint(0, bodyTop), page.copy(0, scrolledBy, screenWidth, bodyHeight));
    s.fill(QRect(0, 38, screenWidth, 44), QColor(244, 245, 247));
    s.font(QStringLiteral("DejaVu Sans"), 13, true);
    const QStringList headers{QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Reference"),
                              QStringLiteral("Amount"), QStringLiteral("Balance"), QStringLiteral("Status")};
    for (int c = 0; c < headers.size(); ++c)
        s.text(columns[c], 66, headers[c], QColor(70, 70, 80));
    // Turns the row's place on the page into a place on the screen: 82 + 1104 - 200 = 986 after
    // the scroll, 1186 without it.
    const int cardTop = bodyTop + cardRow * rowHeight - scrolledBy;
    // The number is recorded only if its whole row is visible: 986 + 24 = 1010 fits, 1186 + 24
    // does not, and the manifest then lists nothing for this screen. Only the bottom is tested,
    // because a scroll of up to 200 cannot push the row under the header.
    if (cardTop + rowHeight <= screenHeight) {
        s.font(QStringLiteral("DejaVu Sans"), 13);
        const QFontMetrics metrics(s.painter().font());
        // The digits were painted as part of a longer string, so their start is the column plus
        // the advance of the words before them. Font, size and prefix must equal those used on the
        // page, or the box will miss the number.
        const int x = columns[1] + metrics.horizontalAdvance(QStringLiteral("Refund to card "));
        s.addPlanted(QStringLiteral("CreditCard"), card, QRect(x, cardTop + 17 - metrics.ascent(), metrics.horizontalAdvance(card), metrics.height()));
    }
}

void ledger(Screen& s) { ledgerAt(s, 0); }
void ledgerScrolled(Screen& s) { ledgerAt(s, 200); }

} // namespace

// A web page dimmed behind a modal dialog that asks for a new card: the page's
// text shows faintly through the backdrop, the dialog's card number top left.
void dialog(Screen& s) {
    // The unscrolled ledger records no number, so the dialog's own card becomes the only entry.
    // The scrolled one would add a second, dimmed number to the manifest.
    ledgerAt(s, 0);
    QPainter& painter = s.painter();
    // Black at 140 of 255 leaves 115 / 255 of what lies beneath: white becomes a grey of 115, and
    // dark text stays faintly darker. It covers the title bar too.
    painter.fillRect(QRect(0, 0, screenWidth, screenHeight), QColor(0, 0, 0, 140));
    // The contents below are placed relative to this box, so it can be moved as a whole; moving it
    // may change the quadrant of the card.
    const QRect box(560, 190, 800, 470);
    // A soft shadow under the dialog.
    for (int i = 12; i > 0; --i)
        painter.fillRect(box.adjusted(-i, -i + 6, i, i + 6), QColor(0, 0, 0, 6));
    // The white body has to follow the shadow, because the shadow's nested rectangles also cover
    // the dialog's area. Only their rim remains visible, darkest next to the box, where most of
    // them overlap.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(box), 10, 10);
    s.font(QStringLiteral("Open Sans"), 22, true);
    s.text(box.left() + 40, box.top() + 56, QStringLiteral("Update payment method"));
    s.font(QStringLiteral("Open Sans"), 15);
    s.text(box.left() + 40, box.top() + 90, QStringLiteral("The card on file expired. Enter the new one to keep your plan."),
           QColor(90, 90, 90));
    Screen::BoxStyle style;
    style.borderColor = QColor(200, 200, 206);
    style.radius = 6;
    style.padding = 12;
    s.text(box.left() + 40, box.top() + 140, QStringLiteral("Card number"), QColor(60, 60, 60));
    // The text starts at 600 + 1 + 12 = 613 and is centred on y 360, left of 960 and above 540.
    s.textBox(QRect(box.left() + 40, box.top() + 150, 460, 40), QStringLiteral("5555 5555 5555 4444"), style,
              QStringLiteral("CreditCard"));
    s.text(box.left() + 40, box.top() + 230, QStringLiteral("Expiry date"), QColor(60, 60, 60));
    s.textBox(QRect(box.left() + 40, box.top() + 240, 200, 40), QStringLiteral("11/29"), style);
    s.text(box.left() + 280, box.top() + 230, QStringLiteral("CVC"), QColor(60, 60, 60));
    s.textBox(QRect(box.left() + 280, box.top() + 240, 120, 40), QStringLiteral("482"), style);
    // right() and bottom() are 1359 and 659, so this button covers x 979 to 1138 and the next one
    // starts at 1159, with 20 pixels between them. The light button needs the dark label colour in
    // place of the default white.
    s.button(QRect(box.right() - 380, box.bottom() - 80, 160, 44), QStringLiteral("Cancel"), QColor(230, 230, 234), QColor(40, 40, 40));
    s.button(QRect(box.right() - 200, box.bottom() - 80, 160, 44), QStringLiteral("Save card"), QColor(30, 100, 220));
}

// A password manager's entry in large type (21 px): labels beside their
// values, an SSN above the card of the same entry.
void vault(Screen& s) {
    s.clear(QColor(244, 245, 248));
    s.windowChrome(QStringLiteral("Vault - Personal"));
    s.fill(QRect(0, 38, 380, screenHeight - 38), QColor(32, 36, 48));
    s.font(QStringLiteral("DejaVu Sans"), 21);
    const QStringList entries{QStringLiteral("Bank login"), QStringLiteral("Personal documents"), QStringLiteral("Streaming"),
                              QStringLiteral("Work e-mail"), QStringLiteral("Wi-Fi at home")};
    // Entry 1 is drawn in white as the selected one, matching the title on the right.
    for (int i = 0; i < entries.size(); ++i)
        s.text(40, 110 + i * 52, entries[i], i == 1 ? QColor(255, 255, 255) : QColor(170, 176, 190));
    s.font(QStringLiteral("DejaVu Sans"), 30, true);
    s.text(460, 120, QStringLiteral("Personal documents"));
    s.font(QStringLiteral("DejaVu Sans"), 21);
    // All values share this left edge, 400 pixels right of their labels, so label and value are
    // separate pieces of text on one baseline.
    const int valueX = 860;
    s.text(460, 200, QStringLiteral("Full name"), QColor(100, 104, 116));
    s.text(valueX, 200, QStringLiteral("Daniel Brooks"));
    s.text(460, 260, QStringLiteral("Social Security Number"), QColor(100, 104, 116));
    s.plant(QStringLiteral("SSN"), valueX, 260, QStringLiteral("078-05-1120"));
    s.text(460, 320, QStringLiteral("Date of birth"), QColor(100, 104, 116));
    s.text(valueX, 320, QStringLiteral("14 March 1986"));
    s.fill(QRect(460, 350, 1000, 1), QColor(214, 216, 222));
    s.text(460, 410, QStringLiteral("Card number"), QColor(100, 104, 116));
    // Starts at 860, left of the middle at 960, and at this size its 19 characters run past it.
    // The quadrant in the manifest therefore depends on how piiQuadrantDetection() treats a box on
    // both sides of the middle.
    s.plant(QStringLiteral("CreditCard"), valueX, 410, QStringLiteral("4012 8888 8888 1881"));
    s.text(460, 470, QStringLiteral("Expires"), QColor(100, 104, 116));
    s.text(valueX, 470, QStringLiteral("05/28"));
    s.text(460, 530, QStringLiteral("Security code"), QColor(100, 104, 116));
    // Three bullets, a masked code, so no digits stand in this row.
    s.text(valueX, 530, QStringLiteral("\u2022\u2022\u2022"));
    s.text(460, 590, QStringLiteral("Notes"), QColor(100, 104, 116));
    s.text(valueX, 590, QStringLiteral("Renew the passport before the trip"));
}

// An identity page in large type (21 px): the SSN field, then the card that
// pays the fee, each value in a bordered field under its label.
void identityLarge(Screen& s) {
    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Account - Identity"));
    s.font(QStringLiteral("Liberation Sans"), 34, true);
    s.text(160, 130, QStringLiteral("Confirm your identity"));
    s.font(QStringLiteral("Liberation Sans"), 21);
    s.text(160, 175, QStringLiteral("We need these details once to open the account."), QColor(90, 90, 90));
    Screen::BoxStyle style;
    style.borderColor = QColor(150, 150, 156);
    // A border of 2 and a padding of 14 put each value at x = 160 + 16 = 176, slightly to the
    // right of its label.
    style.borderWidth = 2;
    style.radius = 6;
    style.padding = 14;
    s.text(160, 250, QStringLiteral("Social Security Number"), QColor(50, 50, 50));
    s.textBox(QRect(160, 262, 560, 52), QStringLiteral("536-22-1784"), style, QStringLiteral("SSN"));
    s.text(160, 370, QStringLiteral("Date of birth"), QColor(50, 50, 50));
    s.textBox(QRect(160, 382, 560, 52), QStringLiteral("07/21/1990"), style);
    s.text(160, 490, QStringLiteral("Card for the opening fee"), QColor(50, 50, 50));
    // The field is centred on y 528, so the number lies close to the middle of the screen at 540.
    // A small move downwards may change its quadrant in the manifest.
    s.textBox(QRect(160, 502, 560, 52), QStringLiteral("6011 0009 9013 9424"), style, QStringLiteral("CreditCard"));
    s.button(QRect(160, 600, 240, 56), QStringLiteral("Continue"), QColor(20, 110, 70));
}

// An identity page zoomed to 200 %: rows of a label on the left and its
// value far to the right, the values' figures 22 px high, a rule under each
// row; the SSN's row above the card's, a phone number, an e-mail address and
// a postal address between them.
void identityZoomed(Screen& s) {
    s.clear(Qt::white);
    s.windowChrome(QStringLiteral("Account - Your details"));
    s.font(QStringLiteral("Liberation Sans"), 48, true);
    s.text(120, 140, QStringLiteral("Your details"));
    s.font(QStringLiteral("Liberation Sans"), 30);
    const int labelX = 120;
    // 960 pixels right of the labels and already in the right half of the screen, so the planted
    // values fall in the right quadrants.
    const int valueX = 1080;
    // Plain ASCII text, converted when drawn. An empty kind marks a row that is not recorded; it
    // must not be null, since the loop reads its first character.
    const struct {
        const char* label;
        const char* value;
        const char* kind;
    } rows[] = {
        {"Social Security Number", "536-22-1784", "SSN"},
        {"Phone", "(415) 555-0142", ""},
        {"E-mail", "maria.lopez@example.com", ""},
        {"Address", "1200 Harbor Boulevard, Oakland", ""},
        {"Card number", "5105 1051 0510 5100", "CreditCard"},
    };
    // The rows are 120 apart, with baselines at 260, 380, 500, 620 and 740. This puts the first
    // number in the upper half of the screen and the card in the lower half, so the order of the
    // rows decides their quadrants.
    int y = 260;
    for (const auto& row : rows) {
        s.text(labelX, y, QString::fromLatin1(row.label), QColor(90, 90, 90));
        if (*row.kind)
            s.plant(QString::fromLatin1(row.kind), valueX, y, QString::fromLatin1(row.value));
        else
            s.text(valueX, y, QString::fromLatin1(row.value));
        // The rule lies 36 pixels below the baseline, clear of descenders, and leaves the same
        // margin of 120 on both sides.
        s.fill(QRect(labelX, y + 36, screenWidth - 2 * labelX, 2), QColor(222, 222, 226));
        y += 120;
    }
}

int main(int argc, char** argv) {
    // Has to be set before the application object is built, because Qt picks its platform plugin
    // there. The offscreen plugin lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed before any font is used. It also removes Qt's own options from argc and argv, which
    // is why the arguments are counted only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // Qt silently replaces a missing font with another, which would change the look and the widths
    // of the text. Stopping here, before anything is written, avoids pictures in the wrong font.
    for (const char* family : {"Liberation Sans", "DejaVu Sans", "Open Sans"}) {
        if (!QFontDatabase::families().contains(QString::fromLatin1(family))) {
            std::fprintf(stderr, "the font \"%s\" is not installed\n", family);
            return 1;
        }
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    // Creates missing parent folders as well and accepts a folder that already exists. If it
    // cannot be made, saving the first picture fails and ends the run.
    QDir().mkpath(output.path());

    // The name serves both as the file name and as the "file" value in the manifest, and the order
    // here is the order there. A new screen needs only its drawing function and one entry.
    const std::vector<std::pair<QString, std::function<void(Screen&)>>> screens{
        {QStringLiteral("checkout.png"), checkout},
        {QStringLiteral("records.png"), records},
        {QStringLiteral("mail.png"), mail},
        {QStringLiteral("dark-chat.png"), dark},
        {QStringLiteral("identity.png"), identity},
        {QStringLiteral("records-one-line-changed.png"), recordsOneLineChanged},
        {QStringLiteral("fields.png"), fields},
        {QStringLiteral("chat.png"), chat},
        {QStringLiteral("spreadsheet.png"), spreadsheet},
        {QStringLiteral("dark-fields.png"), darkFields},
        {QStringLiteral("grid-dense.png"), gridDense},
        {QStringLiteral("grid-sparse.png"), gridSparse},
        {QStringLiteral("ledger.png"), ledger},
        {QStringLiteral("ledger-scrolled.png"), ledgerScrolled},
        {QStringLiteral("dialog.png"), dialog},
        {QStringLiteral("vault.png"), vault},
        {QStringLiteral("identity-large.png"), identityLarge},
        {QStringLiteral("identity-zoomed.png"), identityZoomed},
    };
    QJsonArray manifest;
    for (const auto& [file, draw] : screens) {
        // A new canvas for each picture: save() ends the painter for good, and the list of planted
        // values has to start empty.
        Screen screen;
        draw(screen);
        manifest.append(screen.manifest(file));
        // The first failure ends the run. Pictures already saved stay in the folder, but the
        // manifest has not been written by this run.
        if (!screen.save(output.filePath(file))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    // Written last, once all pictures are saved, as one array with an object per picture.
    QFile json(output.filePath(QStringLiteral("fixtures.json")));
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(manifest).toJson()) < 0)
        return 1;
    return 0;
}
