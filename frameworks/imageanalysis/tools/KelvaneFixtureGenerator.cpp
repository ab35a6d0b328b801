// Renders the framework's recognition fixtures: 1920x1080 screens drawn with
// common UI fonts, with card numbers, identity numbers, addresses, e-mails
// and a payment form planted at known places. Writes the PNG files and a
// manifest (fixtures.json) naming each planted number and its quadrant.
//
//   kelvane_fixture_generator <output folder>
//
// Needs the fonts "Liberation Sans", "DejaVu Sans" and "Open Sans".

#include "KelvaneTypes.h"
#include "pii/StringTracker.h"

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

#include <cstdio>
#include <functional>

namespace {

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;

struct Planted {
    QString kind;
    QString text;
    QRect box;
};

// One screen being drawn, with what was planted on it.
class Screen {
public:
    Screen() : image_(screenWidth, screenHeight, QImage::Format_RGB32), painter_(&image_) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void clear(QColor background) { painter_.fillRect(image_.rect(), background); }
    // What has been drawn so far.
    QImage snapshot() {
        painter_.end();
        const QImage copy = image_.copy();
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
        return copy;
    }

    QPainter& painter() { return painter_; }

    void font(const QString& family, int pixelSize, bool bold = false) {
        QFont f(family);
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        painter_.setFont(f);
    }

    // Draws text with its baseline at y; returns the box of its ink.
    QRect text(int x, int y, const QString& text, QColor color = QColor(30, 30, 30)) {
        painter_.setPen(color);
        painter_.drawText(x, y, text);
        const QFontMetrics metrics(painter_.font());
        return QRect(x, y - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    }

    void plant(const QString& kind, int x, int y, const QString& number, QColor color = QColor(30, 30, 30)) {
        planted_.push_back(Planted{kind, number, text(x, y, number, color)});
    }

    // The planted numbers of another screen, moved down by dy.
    void plantMoved(const Screen& other, int dy) {
        for (Planted p : other.planted_) {
            p.box.translate(0, dy);
            planted_.push_back(p);
        }
    }

    void fill(const QRect& rect, QColor color) { painter_.fillRect(rect, color); }

    void frame(const QRect& rect, QColor color, int radius = 4) {
        painter_.setPen(QPen(color, 1));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

    void button(const QRect& rect, const QString& label, QColor color, QColor textColor = Qt::white) {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(color);
        painter_.drawRoundedRect(rect, 6, 6);
        painter_.setPen(textColor);
        painter_.drawText(rect, Qt::AlignCenter, label);
    }

    // A labelled text field whose value may be planted.
    void field(int x, int y, int width, const QString& label, const QString& value, const QString& plantedKind = {}) {
        text(x, y, label, QColor(90, 90, 90));
        const QRect box(x, y + 8, width, 36);
        fill(box, Qt::white);
        frame(box, QColor(180, 180, 185));
        if (plantedKind.isEmpty())
            text(x + 12, y + 32, value);
        else
            plant(plantedKind, x + 12, y + 32, value);
    }

    void windowChrome(const QString& title, QColor bar = QColor(232, 232, 236)) {
        fill(QRect(0, 0, screenWidth, 38), bar);
        painter_.setPen(Qt::NoPen);
        const QColor lights[] = {QColor(255, 95, 86), QColor(255, 189, 46), QColor(39, 201, 63)};
        for (int i = 0; i < 3; ++i) {
            painter_.setBrush(lights[i]);
            painter_.drawEllipse(QPoint(20 + i * 22, 19), 6, 6);
        }
        font(QStringLiteral("Liberation Sans"), 14, true);
        text(screenWidth / 2 - 80, 25, title, QColor(60, 60, 60));
    }

    QJsonObject manifest(const QString& file) const {
        QJsonArray items;
        for (const Planted& p : planted_) {
            // The recognizer reports boxes normalized, with the origin at the lower left.
            const QPointF bottomLeft(double(p.box.left()) / screenWidth, 1.0 - double(p.box.bottom() + 1) / screenHeight);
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

    bool save(const QString& path) {
        painter_.end();
        return image_.save(path, "PNG");
    }

private:
    QImage image_;
    QPainter painter_;
    std::vector<Planted> planted_;
};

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

const QStringList addresses{
    QStringLiteral("1200 Harbor Boulevard, Suite 400, Oakland, CA 94607"),
    QStringLiteral("77 Kingsway Road, Flat 3B, Manchester M19 2LF"),
    QStringLiteral("Rua das Flores 215, Apto 82, Curitiba PR 80020-090"),
    QStringLiteral("48 Rideau Street, Ottawa, ON K1N 5W8"),
};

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
    const int columns[] = {290, 400, 620, 900};
    for (int c = 0; c < 4; ++c)
        s.text(columns[c], 70, headers[c], QColor(80, 80, 90));
    s.font(QStringLiteral("DejaVu Sans"), 13);
    const QStringList names{QStringLiteral("Maria Lopez"), QStringLiteral("James Okafor"), QStringLiteral("Chen Wei"),
                            QStringLiteral("Anna Schmidt"), QStringLiteral("Luis Herrera"), QStringLiteral("Priya Nair")};
    for (int row = 0; row < 22; ++row) {
        const int y = 100 + row * 26;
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
    records(s);
    s.font(QStringLiteral("DejaVu Sans"), 13);
    const int y = 100 + 5 * 26;
    s.fill(QRect(900, y - 18, 1000, 26), QColor(248, 249, 251));
    s.text(900, y, QStringLiteral("Customer called again, case escalated to billing"));
}

// The dense records screen scrolled: every line moved.
void recordsScrolled(Screen& s) {
    constexpr int scrolledBy = 52;
    Screen original;
    records(original);
    const QImage base = original.snapshot();
    s.clear(Qt::white);
    s.painter().drawImage(QPoint(0, 0), base.copy(0, 0, screenWidth, 38));
    s.painter().drawImage(QPoint(0, 38), base.copy(0, 38 + scrolledBy, screenWidth, screenHeight - 38 - scrolledBy));
    s.plantMoved(original, -scrolledBy);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    for (const char* family : {"Liberation Sans", "DejaVu Sans", "Open Sans"}) {
        if (!QFontDatabase::families().contains(QString::fromLatin1(family))) {
            std::fprintf(stderr, "the font \"%s\" is not installed\n", family);
            return 1;
        }
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(output.path());

    const std::vector<std::pair<QString, std::function<void(Screen&)>>> screens{
        {QStringLiteral("checkout.png"), checkout},
        {QStringLiteral("records.png"), records},
        {QStringLiteral("mail.png"), mail},
        {QStringLiteral("dark-chat.png"), dark},
        {QStringLiteral("identity.png"), identity},
        {QStringLiteral("records-one-line-changed.png"), recordsOneLineChanged},
        {QStringLiteral("records-scrolled.png"), recordsScrolled},
    };
    QJsonArray manifest;
    for (const auto& [file, draw] : screens) {
        Screen screen;
        draw(screen);
        manifest.append(screen.manifest(file));
        if (!screen.save(output.filePath(file))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
    }
    QFile json(output.filePath(QStringLiteral("fixtures.json")));
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(manifest).toJson()) < 0)
        return 1;
    return 0;
}
