/*
 * Plays the customer's side of a screen-sharing session: it paints a made-up desktop, serves it
 * over RFB, and answers invitations on a local socket as text commands have scripted it. An
 * accepted invitation leaves a one-time password in its channel's entry and sends it to the
 * advisor with the RFB port; the viewer then connects with that password. Commands and viewer
 * requests paint on one image, and changed() or serveView() copies the shown part into a second
 * one, the memory that the RFB library reads. The library is driven from the Qt event loop through
 * pump(), with no thread or timer of its own. What happens is told line by line on standard
 * output.
 */
#include "SimulatedDevice.h"

#include "platform/IdentityMessaging.h"
#include "platform/InvitationChannel.h"
#include "platform/MessageFrame.h"
#include "platform/Paths.h"
#include "platform/Value.h"
#include "platform/screensharing/RfbConnection.h"
#include "platform/screensharing/ScreenSharingExtension.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPainter>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTcpServer>
#include <QtEndian>

#include <rfb/rfb.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace platform::screensharing;
namespace invitation = platform::invitation;

namespace {

// Flushed after each line, because a pipe is otherwise buffered in blocks and a process waiting
// for the line would not see it in time.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString oneTimePassword() {
    // The alphabet leaves out I, O, l, 0 and 1, which are easily misread. That makes 57
    // characters; sizeof also counts the closing zero, hence the minus one below.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    // Eight characters are all that the VNC password scheme uses; further ones would be ignored.
    for (int i = 0; i < 8; ++i)
        password.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]));
    return password;
}

// Turns a scripted word into the result code of the extension's answers. Any word not listed,
// "decline" for instance, gives 0.
int answerCode(const QString& answer) {
    if (answer == QLatin1String("accept"))
        return 1;
    if (answer == QLatin1String("timeout"))
        return 2;
    if (answer == QLatin1String("error"))
        return 3;
    return 0;
}

// Hands the loopback connections it accepts to the RFB server.
class RfbListener : public QTcpServer {
public:
    // Must be set before listen(), since calling an empty std::function throws.
    std::function<void(qintptr)> accepted;

protected:
    // The base class is not called, so Qt makes no QTcpSocket and the bare descriptor goes to the
    // RFB library.
    void incomingConnection(qintptr socket) override { accepted(socket); }
};

// A password list that holds only its end mark. The library asks for a password as soon as a list
// is set, and no response can match this one.
char* noPasswords[] = {nullptr};
// The library reads this list up to the zero.
int extensionPseudoEncodings[] = {ExtensionPseudoEncoding, 0};

} // namespace

// All state of the device, and the callbacks that the RFB library calls. Two images matter most:
// desktop is what the customer has, served is what the viewers get, and they differ while the
// device is paused.
struct SimulatedDevice::Impl {
    Options options;
    QImage desktop;            // every display, side by side
    // In the coordinates of desktop: two displays of 800 by 600 give rectangles that start at x 0
    // and x 800.
    QList<QRect> displayRects;
    int selected = -1;         // the display shown; -1 for all
    // The RFB screen points straight at these pixels, so the image may only be replaced together
    // with a call of rfbNewFramebuffer().
    QImage served;             // what the viewer gets
    bool paused = false;
    rfbScreenInfoPtr screen = nullptr;
    RfbListener rfbListener;
    QLocalServer invitationServer;
    // The advisors' invitation channels, oldest first, each with what it
    // sent that is not read yet and the password of its accepted
    // invitation, until a viewer used it.
    struct InvitationPeer {
        // Identifies the entry: handlers keep this pointer and look the entry up with findPeer(),
        // as the vector moves its elements.
        QLocalSocket* socket = nullptr;
        QByteArray buffer;
        // Empty means that no viewer can come in through this channel; checkPassword() passes over
        // such entries.
        QString password;
        bool endOnConnect = false;  // the customer ends as the viewer connects
    };
    std::vector<InvitationPeer> invitationPeers;
    static constexpr int SharedSettingsInvite = 2;
    // Decides in sendMessage() which form of sender the customer's messages carry.
    int inviteMethod = 0;  // of the last invitation
    // The keys are also the list of names that the "set" command accepts, so a new question to the
    // customer needs an entry here.
    QMap<QString, QString> answers{{QStringLiteral("invite"), QStringLiteral("accept")},
                                   {QStringLiteral("url"), QStringLiteral("accept")},
                                   {QStringLiteral("clipboard"), QStringLiteral("accept")},
                                   {QStringLiteral("resume"), QStringLiteral("accept")},
                                   {QStringLiteral("systeminfo"), QStringLiteral("accept")}};
    // The session token an invitation must carry in its hints; any when unset.
    std::optional<QString> expectedToken;
    // A request to put text into the clipboard carries no text itself; it means the cut text that
    // came last.
    QString lastCutText;
    QString clipboard;  // the customer's own clipboard text
    static constexpr int PointerRadius = 6;
    // Each connected viewer with the notifier that wakes the library when its socket has something
    // to read.
    std::map<rfbClientPtr, QSocketNotifier*> clients;
    // Only these understand the extension's messages; a plain VNC viewer is in clients but not
    // here.
    QList<rfbClientPtr> speaking;  // viewers of the extension
    // The library keeps a pointer to this structure once it is registered, so it lives as long as
    // the device does.
    rfbProtocolExtension extension{};

    // The invitation channels are the server's children and go with it, after
    // the list their handlers look in: they hear nothing more once the device
    // is going.
    ~Impl() {
        for (QObject* channel : invitationServer.children())
            QObject::disconnect(channel, nullptr, nullptr, nullptr);
    }

    // The library's callbacks are plain functions; they find their device through the pointer that
    // startRfb() puts into screenData.
    static Impl* of(rfbClientPtr client) { return static_cast<Impl*>(client->screen->screenData); }

    // --- the desktop ------------------------------------------------------------------------

    QRect viewRect() const { return selected < 0 ? desktop.rect() : displayRects.value(selected); }

    // Paints the desktop anew from the options, so whatever earlier commands or pointers drew on
    // it is lost. It touches neither served nor the viewers: the caller follows with startRfb() or
    // serveView().
    void drawDesktop() {
        const int width = options.displaySize.width();
        const int height = options.displaySize.height();
        // This format lays the bytes out as red, green, blue and one unused, which startRfb()
        // checks against the library's own layout.
        desktop = QImage(width * options.displays, height, QImage::Format_RGBX8888);
        displayRects.clear();
        QPainter painter(&desktop);
        for (int d = 0; d < options.displays; ++d) {
            const QRect rect(d * width, 0, width, height);
            displayRects.append(rect);
            QGraphicsScene scene(QRectF(0, 0, width, height));
            QLinearGradient sky(0, 0, 0, height);
            // Each display has a slightly different blue: 137 for the first and 197 for the
            // fourth, so four displays stay within 255.
            sky.setColorAt(0, QColor(0x1d, 0x4e, 0x89 + 20 * d));
            sky.setColorAt(1, QColor(0x6a, 0xa6, 0xd8));
            scene.addRect(scene.sceneRect(), Qt::NoPen, sky);
            scene.addRect(0, 0, width, 24, Qt::NoPen, QColor(240, 240, 240));
            auto* menu = scene.addText(QStringLiteral("Desktop   File   Edit   View   Window   Help"));
            menu->setPos(8, 0);
            const QStringList titles{QStringLiteral("Account settings"), QStringLiteral("Notes"),
                                     QStringLiteral("Messages")};
            for (int w = 0; w < titles.size(); ++w) {
                // Windows step right and down, and each further display shifts them by 40. The
                // third window of the second display starts at x 60 + 440 + 40 = 540 and y 80 +
                // 180 = 260.
                const QRectF frame(60 + w * 220 + d * 40, 80 + w * 90, width / 3.0, height / 3.0);
                scene.addRect(frame, QPen(QColor(120, 120, 120)), QColor(250, 250, 250));
                scene.addRect(QRectF(frame.topLeft(), QSizeF(frame.width(), 22)), Qt::NoPen, QColor(215, 215, 220));
                auto* title = scene.addText(QStringLiteral("%1 (display %2)").arg(titles[w]).arg(d + 1));
                title->setPos(frame.left() + 8, frame.top());
                auto* body = scene.addText(QStringLiteral("Order 4711 shipped.\nCall us any time.\nLine three of text."));
                body->setPos(frame.left() + 12, frame.top() + 34);
            }
            // The scene always starts at 0,0; rendering into rect moves it to the display's place
            // on the desktop.
            scene.render(&painter, QRectF(rect), scene.sceneRect());
        }
        // Ended here because load() opens a painter of its own on the same image, and an image
        // takes only one at a time.
        painter.end();
        if (!options.fixture.isEmpty())
            load(options.fixture, 0);
    }

    // Stretches the picture over the whole display, whatever its proportions. Only desktop
    // changes, so a caller that wants viewers to see it calls changed() afterwards.
    bool load(const QString& path, int display) {
        const QImage image(path);
        // On failure the desktop stays as it was; at the start that means the painted one is shown
        // instead of the fixture.
        if (image.isNull() || display < 0 || display >= displayRects.size()) {
            say(QStringLiteral("error cannot load %1 on display %2").arg(path).arg(display));
            return false;
        }
        QPainter painter(&desktop);
        painter.drawImage(QRectF(displayRects[display]), image);
        return true;
    }

    // Copies a changed part of the desktop to what the viewer gets.
    void changed(const QRect& rect) {
        // While paused the desktop moves on alone. Nothing is noted for later, because resuming
        // copies all of it.
        if (paused || !screen)
            return;
        const QRect view = viewRect();
        // Only what lies in the view is copied. With the second of two 800 pixel displays
        // selected, a full row at y 100 is cut to x 800 to 1599 and lands in served at x 0 to 799.
        const QRect part = rect.intersected(view);
        if (part.isEmpty())
            return;
        const QRect target = part.translated(-view.topLeft());
        // Row by row, since the two images have different widths and so different line lengths; 4
        // is the bytes of a pixel.
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(served.scanLine(target.top() + y) + target.left() * 4,
                        desktop.constScanLine(part.top() + y) + part.left() * 4, std::size_t(part.width()) * 4);
        // The library wants the first column and row after the area, while QRect's right() and
        // bottom() are the last ones inside it: a width of 800 from 0 has right() 799 and is
        // passed as 800.
        rfbMarkRectAsModified(screen, target.left(), target.top(), target.right() + 1, target.bottom() + 1);
        // The time is taken before pump() lets the update out, so a delay measured from it
        // includes the sending.
        say(QStringLiteral("changed %1").arg(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 std::chrono::steady_clock::now().time_since_epoch())
                                                 .count()));
        // Without this the marked area would wait until some viewer's socket next had something to
        // read.
        pump();
    }

    // Replaces the viewers' picture after the shown part or the size of the desktop changed;
    // changed() only fits when the size stays the same.
    void serveView() {
        // Keeps the old pixels alive until the library has been given the new ones, as its screen
        // still points at them.
        QImage previous = served;
        served = desktop.copy(viewRect());
        if (!screen)
            return;
        // The same layout as in startRfb(): 8 bits a sample, 3 samples and 4 bytes a pixel.
        // Viewers learn the new size with their next update.
        rfbNewFramebuffer(screen, reinterpret_cast<char*>(served.bits()), served.width(), served.height(), 8, 3, 4);
        // Tells the viewers which displays there are and which is shown, before pump() sends them
        // the new picture.
        sendToViewers(displaysMessage(DisplaysEvent));
        pump();
    }

    // The body shared by the greeting and the later notices of a change. The selected index is -1
    // when all displays are shown.
    QVariantMap displaysMessage(const QString& event) const {
        QVariantList displays;
        for (const QRect& rect : displayRects)
            displays.append(QVariantMap{{FrameKey, QVariantList{platform::number(qint64(rect.x())), platform::number(qint64(rect.y())),
                                                                platform::number(qint64(rect.width())),
                                                                platform::number(qint64(rect.height()))}}});
        return {{EventKey, event}, {DisplaysKey, displays}, {SelectedKey, platform::number(qint64(selected))}};
    }

    // --- RFB ---------------------------------------------------------------------------------------

    bool startRfb() {
        rfbLogEnable(0);
        int argc = 0;
        // Needs the painted desktop, whose size becomes the screen's.
        screen = rfbGetScreen(&argc, nullptr, desktop.width(), desktop.height(), 8, 3, 4);
        if (!screen)
            return false;
        const rfbPixelFormat& format = screen->serverFormat;
        // changed() copies rows as raw bytes, so the layouts must be equal: red in the lowest
        // byte, then green, then blue. Otherwise the colours would be swapped, and the device does
        // not start.
        if (format.redShift != 0 || format.greenShift != 8 || format.blueShift != 16) {
            say(QStringLiteral("error the RFB library's pixel format does not match the desktop's"));
            return false;
        }
        // A deep copy: painting on desktop must not show through to the viewers before changed()
        // says so.
        served = desktop.copy();
        screen->frameBuffer = reinterpret_cast<char*>(served.bits());
        screen->screenData = this;
        screen->desktopName = "Simulated customer device";
        // No pointer drawn into the frame: the viewer gets the desktop's pixels exactly.
        screen->cursor = nullptr;
        // A further viewer joins the ones already there, even when it asks to be alone.
        screen->alwaysShared = TRUE;
        // An update goes out at the next pump() and is not held back; no timer here would come
        // back for a delayed one.
        screen->deferUpdateTime = 0;
        screen->port = -1;  // connections come through our own loopback listener
        screen->ipv6port = -1;
        screen->autoPort = FALSE;
        // Turns password authentication on. The real passwords are those of the invitations, and
        // checkPassword() puts them in one at a time.
        screen->authPasswdData = noPasswords;
        screen->passwordCheck = checkPassword;
        screen->newClientHook = newClient;
        screen->kbdAddEvent = keyEvent;
        screen->ptrAddEvent = pointerEvent;
        screen->setXCutText = cutText;
        rfbInitServer(screen);

        extension.pseudoEncodings = extensionPseudoEncodings;
        // The extension starts for a viewer when it names the pseudo-encoding; until then the
        // viewer is served as a plain VNC client.
        extension.enablePseudoEncoding = enableExtension;
        extension.handleMessage = handleExtensionMessage;
        rfbRegisterProtocolExtension(&extension);

        // Set before listen(), as a connection calls it. The pump() sends the server's first
        // words, for which the viewer waits.
        rfbListener.accepted = [this](qintptr socket) { rfbNewClient(screen, int(socket)); pump(); };
        // Port 0 lets the system pick a free one; the "ready" line and accepted invitations pass
        // it on.
        if (!rfbListener.listen(QHostAddress(options.listenAddress), 0)) {
            say(QStringLiteral("error cannot listen on %1: %2").arg(options.listenAddress, rfbListener.errorString()));
            return false;
        }
        return true;
    }

    // Lets the library handle what is waiting and send what is due. With a wait of 0 it returns at
    // once and does not hold up the Qt event loop.
    void pump() {
        if (screen)
            rfbProcessEvents(screen, 0);
    }

    // Encoded once and written to every viewer that speaks the extension.
    void sendToViewers(const QVariantMap& message) {
        const QByteArray bytes = encodeExtensionMessage(message);
        for (rfbClientPtr client : speaking)
            rfbWriteExact(client, bytes.constData(), int(bytes.size()));
    }

    // A viewer that never asked for the extension gets nothing, as it could not tell where the
    // message ends.
    void send(rfbClientPtr client, const QVariantMap& message) {
        if (!speaking.contains(client))
            return;
        const QByteArray bytes = encodeExtensionMessage(message);
        rfbWriteExact(client, bytes.constData(), int(bytes.size()));
    }

    // Tries the viewer's response against each open invitation. The response is computed from the
    // password and does not contain it, so the only way to learn which invitation is meant is to
    // try them in turn.
    static rfbBool checkPassword(rfbClientPtr client, const char* response, int length) {
        Impl* self = of(client);
        for (InvitationPeer& peer : self->invitationPeers) {
            if (peer.password.isEmpty())
                continue;
            QByteArray secret = peer.password.toLatin1();
            char* list[] = {secret.data(), nullptr};
            // The library's check reads the list from the screen, so the password is put there for
            // the length of one call. It must be taken out again, since both list and secret are
            // local to this loop.
            client->screen->authPasswdData = list;
            const rfbBool ok = rfbCheckPasswordByList(client, response, length);
            client->screen->authPasswdData = noPasswords;
            if (ok) {
                // Clearing it makes a second connection with the same password end in "refused".
                peer.password.clear();  // one session per invitation
                say(QStringLiteral("connected"));
                return TRUE;
            }
        }
        say(QStringLiteral("refused"));
        return FALSE;
    }

    // Runs for each new connection before any password is exchanged, so it cannot tell whose
    // viewer this is: the first channel marked to end on connect is the one that ends.
    static rfbNewClientAction newClient(rfbClientPtr client) {
        Impl* self = of(client);
        // The customer ends the session while the viewer's connection is being made.
        for (InvitationPeer& peer : self->invitationPeers)
            if (std::exchange(peer.endOnConnect, false)) {
                // The invitation is spent as well; another try with its password is refused.
                peer.password.clear();
                self->answerInvitation(peer.socket, {{invitation::NoticeKey, invitation::Ended},
                                                     {invitation::InfoKey, endInfo(7, QStringLiteral("RemoteUserDisconnected"))}});
                say(QStringLiteral("ended"));
                return RFB_CLIENT_REFUSE;
            }
        client->clientGoneHook = clientGone;
        // The library runs no loop of its own here, so Qt watches the socket and calls pump() when
        // the viewer sends something.
        auto* notifier = new QSocketNotifier(client->sock, QSocketNotifier::Read);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [self] { self->pump(); });
        self->clients[client] = notifier;
        return RFB_CLIENT_ACCEPT;
    }

    static void clientGone(rfbClientPtr client) {
        Impl* self = of(client);
        if (auto found = self->clients.find(client); found != self->clients.end()) {
            // Switched off at once, as the socket is going, but deleted later: this may be running
            // inside the notifier's own signal, by way of pump().
            found->second->setEnabled(false);
            found->second->deleteLater();
            self->clients.erase(found);
        }
        // A client left in this list would be written to after the library has freed it.
        self->speaking.removeAll(client);
        say(QStringLiteral("client-gone"));
    }

    // Prints the key symbol as a decimal number, then 1 for down or 0 for up: pressing a gives
    // "key 97 1".
    static void keyEvent(rfbBool down, rfbKeySym keysym, rfbClientPtr) {
        say(QStringLiteral("key %1 %2").arg(keysym).arg(down ? 1 : 0));
    }

    // The position is in the picture the viewer sees, not on the whole desktop, and the mask has a
    // bit for each button held.
    static void pointerEvent(int mask, int x, int y, rfbClientPtr) {
        say(QStringLiteral("pointer %1 %2 %3").arg(x).arg(y).arg(mask));
    }

    // RFB cut text is Latin-1. It is kept because a later clipboard request refers to it.
    static void cutText(char* text, int length, rfbClientPtr client) {
        Impl* self = of(client);
        self->lastCutText = QString::fromLatin1(text, length);
        say(QStringLiteral("cuttext %1").arg(self->lastCutText));
    }

    // A viewer may send its encodings more than once, so the greeting goes out only the first
    // time.
    static rfbBool enableExtension(rfbClientPtr client, void**, int encoding) {
        if (encoding != ExtensionPseudoEncoding)
            return FALSE;
        Impl* self = of(client);
        if (!self->speaking.contains(client)) {
            self->speaking.append(client);
            // The greeting is the list of displays with the capabilities added, which tell the
            // viewer what it may ask for.
            QVariantMap hello = self->displaysMessage(HelloEvent);
            hello.insert(CapabilitiesKey, QVariantMap{{TextMessageCapability, true},
                                                      {AskToOpenURLCapability, true},
                                                      {AskToPutTextIntoClipboardCapability, true},
                                                      {ViewerAskToResumeCapability, true},
                                                      {ViewerPauseCapability, true},
                                                      {AssistModeColorCapability, true},
                                                      {AssistModeDirectionCapability, true},
                                                      {SendClipboardCapability, true}});
            self->send(client, hello);
        }
        return TRUE;
    }

    // FALSE hands a message of another type back to the library; TRUE means it was dealt with,
    // even if it could not be read.
    static rfbBool handleExtensionMessage(rfbClientPtr client, void*, const rfbClientToServerMsg* message) {
        if (message->type != ExtensionMessageType)
            return FALSE;
        // The library has read only the message's type; the reader fetches the rest through this
        // callback. rfbReadExact() gives 1 when all bytes came, and 0 or less when the viewer went
        // or failed.
        const auto request = readExtensionMessageBody([client](char* buffer, std::size_t length) {
            return rfbReadExact(client, buffer, int(length)) > 0;
        });
        if (!request) {
            say(QStringLiteral("error %1").arg(request.error().localizedDescription()));
            // After a body that cannot be read nobody knows where the next message starts, so the
            // connection is closed.
            rfbCloseClient(client);
            return TRUE;
        }
        of(client)->handleRequest(client, *request);
        return TRUE;
    }

    // Carries out one request of a viewer and reports it. Answers go only to the viewer that
    // asked, while pausing and selecting a display change the picture for all of them.
    void handleRequest(rfbClientPtr client, const QVariantMap& request) {
        const QString name = request.value(RequestKey).toString();
        if (name == SystemInfoRequest) {
            const qint64 kind = platform::integerValue(request.value(KindKey));
            say(QStringLiteral("request SystemInfo %1").arg(kind));
            const bool accept = answers.value(QStringLiteral("systeminfo")) == QLatin1String("accept");
            // The sender's token is returned as it came, so the viewer can match the answer to its
            // question. A refusal has the flag 1 and no results.
            QVariantMap answer{{SenderTokenKey, request.value(SenderTokenKey)},
                               {QStringLiteral("UserDeclinedFlag"), platform::number(qint64(accept ? 0 : 1))}};
            if (accept)
                answer.insert(QStringLiteral("Results"), systemInfo(kind, request.value(ArgsKey)));
            send(client, {{EventKey, SystemInfoEvent}, {AnswerKey, answer}});
        } else if (name == ShowMessageRequest) {
            say(QStringLiteral("request ShowMessage %1").arg(request.value(TextKey).toString()));
        } else if (name == OpenURLRequest) {
            say(QStringLiteral("request OpenURL %1").arg(request.value(URLKey).toString()));
            // With "url" set to accept the result is 1, with timeout 2, with error 3, and with
            // decline 0.
            send(client, {{EventKey, OpenURLResultEvent},
                          {ResultKey, platform::number(qint64(answerCode(answers.value(QStringLiteral("url")))))}});
        } else if (name == PutTextIntoClipboardRequest) {
            say(QStringLiteral("request PutTextIntoClipboard %1").arg(lastCutText));
            const int code = answerCode(answers.value(QStringLiteral("clipboard")));
            // Only an accepted text is reported as being on the clipboard; the result goes back in
            // either case.
            if (code == 1)
                say(QStringLiteral("clipboard %1").arg(lastCutText));
            send(client, {{EventKey, ClipboardResultEvent}, {ResultKey, platform::number(qint64(code))}});
        } else if (name == PauseRequest) {
            say(QStringLiteral("request Pause"));
            setPaused(true);
        } else if (name == AskToResumeRequest) {
            say(QStringLiteral("request AskToResume"));
            const bool accept = answers.value(QStringLiteral("resume")) == QLatin1String("accept");
            if (accept) {
                // Cleared before changed(), which does nothing while paused; the whole desktop
                // then catches up with what was drawn in the meantime.
                paused = false;
                changed(desktop.rect());
            }
            send(client, {{EventKey, ResumeRequestResultEvent}, {ResultKey, platform::number(qint64(accept ? 1 : 0))}});
        } else if (name == SelectDisplayRequest) {
            select(int(platform::integerValue(request.value(IndexKey))));
        } else if (name == AssistModeRequest) {
            say(QStringLiteral("request AssistMode %1 %2 %3 %4 %5 %6")
                    .arg(platform::boolValue(request.value(EnabledKey)))
                    .arg(platform::integerValue(request.value(FlagsKey)))
                    .arg(platform::boolValue(request.value(MouseUpKey)))
                    .arg(platform::integerValue(request.value(PointerKindKey)))
                    .arg(platform::integerValue(request.value(ColorKey)))
                    .arg(platform::boolValue(request.value(FullScreenKey))));
        } else if (name == AssistPointerRequest) {
            showPointer(request);
        } else if (name == SendClipboardRequest) {
            say(QStringLiteral("request SendClipboard"));
            QByteArray latin1 = clipboard.toLatin1();
            // The library sends cut text to all its clients, not just to the one that asked.
            rfbSendServerCutText(screen, latin1.data(), int(latin1.size()));
        } else {
            say(QStringLiteral("request unknown %1").arg(name));
        }
    }

    QVariantMap systemInfo(qint64 kind, const QVariant& args) const {
        // Kind 3 describes the user and the machine: the user name and system are those of the
        // computer the device runs on, the serial number and model are made up.
        if (kind == 3)
            return {{SystemInfoUserNameKey, platform::Paths::userName()},
                    {SystemInfoOSVersionKey, QStringLiteral("%1 %2 (%3)").arg(QSysInfo::productType(), QSysInfo::productVersion(),
                                                                               QSysInfo::kernelVersion())},
                    {SystemInfoSerialNumberKey, QStringLiteral("SIMULATED0001")},
                    {QStringLiteral("ComputerName"), QStringLiteral("Simulated customer device")},
                    {QStringLiteral("ComputerModel"), QStringLiteral("SimulatedDevice1,1")}};
        // Kind 2 gives back the arguments it was asked with, or an empty text when there were
        // none. Every other kind gets the hardware and software answer below.
        if (kind == 2)
            return {{QStringLiteral("Arguments"), args.isValid() ? args : QVariant(QString())},
                    {QStringLiteral("Locale"), QStringLiteral("en_US")}};
        return {{QStringLiteral("Hardware"), QVariantMap{{QStringLiteral("Displays"), platform::number(qint64(displayRects.size()))},
                                                         {QStringLiteral("Architecture"), QSysInfo::currentCpuArchitecture()}}},
                {QStringLiteral("Software"), QVariantMap{{QStringLiteral("Kernel"), QSysInfo::kernelVersion()}}}};
    }

    // The advisor's pointer: a dot of its colour where they clicked, on the
    // display the viewer sees.
    void showPointer(const QVariantMap& request) {
        const qint64 x = platform::integerValue(request.value(XKey));
        const qint64 y = platform::integerValue(request.value(YKey));
        const qint64 color = platform::integerValue(request.value(ColorKey));
        const QRect view = viewRect();
        // The position counts from the corner of the view. In a view 800 wide, x may be 0 to 799;
        // anything else is reported and not drawn.
        if (x < 0 || y < 0 || x >= view.width() || y >= view.height()) {
            say(QStringLiteral("error pointer outside the view: %1 %2").arg(x).arg(y));
            return;
        }
        static const QMap<qint64, QColor> colours{{0, QColor(0xff, 0x3b, 0x30)},  {16, QColor(0x34, 0xc7, 0x59)},
                                                  {32, QColor(0x00, 0x7a, 0xff)}, {48, QColor(0xff, 0xcc, 0x00)},
                                                  {64, QColor(0xaf, 0x52, 0xde)}, {80, QColor(0xff, 0x95, 0x00)}};
        // From the view to the desktop: with the second of two 800 pixel displays selected, 10,20
        // becomes 810,20.
        const QPoint at = view.topLeft() + QPoint(int(x), int(y));
        // A radius of 6 makes a square of 13 pixels with the click in its middle; around x 810 it
        // covers 804 to 816.
        const QRect dot(at - QPoint(PointerRadius, PointerRadius), QSize(2 * PointerRadius + 1, 2 * PointerRadius + 1));
        QPainter painter(&desktop);
        painter.setPen(Qt::NoPen);
        // An unknown colour number is drawn in the colour of number 0.
        painter.setBrush(colours.value(color, colours.value(0)));
        painter.drawEllipse(dot);
        painter.end();
        say(QStringLiteral("assist-pointer %1 %2 %3 %4 %5")
                .arg(x)
                .arg(y)
                .arg(platform::integerValue(request.value(PointerKindKey)))
                .arg(color)
                .arg(platform::integerValue(request.value(FlagsKey))));
        // A dot near the edge is cut to the desktop here, and to the view in changed().
        changed(dot.intersected(desktop.rect()));
    }

    // The customer pauses or resumes. The flag is set first, because changed() looks at it and
    // would copy nothing on resuming if it were still set.
    void setPaused(bool pause) {
        paused = pause;
        sendToViewers({{EventKey, pause ? PausedEvent : ResumedEvent}});
        say(pause ? QStringLiteral("paused") : QStringLiteral("resumed"));
        if (!pause)
            changed(desktop.rect());
        pump();
    }

    void select(int display) {
        // An index out of range means all displays, and so does any index when there is only one.
        // With two displays, 1 shows the second and 5 shows both.
        selected = (display >= 0 && display < displayRects.size() && displayRects.size() > 1) ? display : -1;
        serveView();
        // Prints the index in force, which may differ from the one asked for.
        say(QStringLiteral("selected %1").arg(selected));
    }

    void closeViewers() {
        // Closing only ends the connection; the entry leaves the map in clientGone() during the
        // pump() below, so the loop's iterators stay valid.
        for (const auto& [client, notifier] : clients)
            rfbCloseClient(client);
        pump();
    }

    // --- invitations -------------------------------------------------------------------------------

    bool startInvitations() {
        // The path is made from the service and the account, so an advisor's side that knows both
        // finds the device.
        const QString path = invitation::socketPath(platform::IdentityMessaging::ScreenSharingServiceName, options.account);
        if (auto folder = platform::Paths::createFolder(QFileInfo(path).path(), true); !folder) {
            say(QStringLiteral("error %1").arg(folder.error().localizedDescription()));
            return false;
        }
        // A socket file left by a device that did not end cleanly would make listen() fail.
        QLocalServer::removeServer(path);
        // Must come before listen(), which creates the socket with these rights.
        invitationServer.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&invitationServer, &QLocalServer::newConnection, &invitationServer, [this] { acceptInvitationPeer(); });
        if (!invitationServer.listen(path)) {
            say(QStringLiteral("error cannot listen for invitations: %1").arg(invitationServer.errorString()));
            return false;
        }
        return true;
    }

    void acceptInvitationPeer() {
        while (QLocalSocket* peer = invitationServer.nextPendingConnection()) {
            ucred credentials{};
            socklen_t size = sizeof credentials;
            // The kernel names the user at the other end; a process of another user is turned away
            // before anything is read from it.
            if (::getsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
                || credentials.uid != ::getuid()) {
                peer->abort();
                peer->deleteLater();
                continue;
            }
            // Beyond the viewers it takes at once, the oldest channel gives way.
            while (qsizetype(invitationPeers.size()) >= options.viewers) {
                // With two viewers allowed, a third channel removes the first. Its password goes
                // with the entry, so an invitation accepted there but not yet used lapses.
                invitationPeers.front().socket->deleteLater();
                invitationPeers.erase(invitationPeers.begin());
            }
            // No password yet: the channel exists before its first invitation.
            invitationPeers.push_back({peer, {}, {}});
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] { readInvitation(peer); });
            QObject::connect(peer, &QLocalSocket::disconnected, peer, [this, peer] {
                readInvitation(peer);  // what came before the end
                if (const auto found = findPeer(peer); found != invitationPeers.end())
                    invitationPeers.erase(found);
                peer->deleteLater();
            });
        }
    }

    // Gives end() for a channel that has been removed, which can happen while its socket still has
    // signals to deliver.
    std::vector<InvitationPeer>::iterator findPeer(QLocalSocket* socket) {
        return std::find_if(invitationPeers.begin(), invitationPeers.end(),
                            [socket](const InvitationPeer& peer) { return peer.socket == socket; });
    }

    // Takes complete messages out of the channel's bytes. Each is a length of four bytes, highest
    // first, and then that many bytes: 00 00 00 05 needs nine bytes in the buffer, and until then
    // the rest is left for the next call.
    void readInvitation(QLocalSocket* socket) {
        while (true) {
            // Looked up again after each message: handling one may end the channel.
            const auto peer = findPeer(socket);
            if (peer == invitationPeers.end())
                return;
            peer->buffer += socket->readAll();
            if (peer->buffer.size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(peer->buffer.constData());
            // Checked before waiting for the body, so a huge length does not make the buffer grow.
            if (length > platform::MaxMessageFrameLength) {
                socket->abort();
                return;
            }
            if (peer->buffer.size() < qsizetype(4 + length))
                return;
            const auto message = platform::decodeMessagePayload(peer->buffer.mid(4, length));
            // Taken out before it is handled, so that a call from within the handling does not see
            // the same message again.
            peer->buffer.remove(0, 4 + length);
            // A body that cannot be decoded is passed over; its length is known, so the next
            // message is still found.
            if (message)
                onInvitationMessage(socket, *message);
        }
    }

    // A message to the advisor, from the sender the invitation's kind uses.
    // Whether it went to at least one advisor.
    bool sendMessage(const QVariantMap& message) {
        // The process number keeps devices running side by side apart: process 4321 sends as
        // "device:SIMULATED-4321/" and the account, or with "token:" in front after a
        // shared-settings invitation.
        const QString device = QStringLiteral("SIMULATED-%1").arg(::getpid());
        const QString sender = inviteMethod == SharedSettingsInvite ? QStringLiteral("token:%1/%2").arg(device, options.account)
                                                                    : QStringLiteral("device:%1/%2").arg(device, options.account);
        return sendInvitation({{invitation::NoticeKey, invitation::Message}, {invitation::MessageKey, message}, {invitation::FromIDKey, sender}});
    }

    // To every advisor's channel: what the customer does reaches each viewer.
    // False when it reached none: no advisor, or a message too long for a frame.
    bool sendInvitation(const QVariantMap& message) {
        const QByteArray frame = platform::encodeMessageFrame(message);
        // An empty frame means the message was too long to encode.
        if (frame.isEmpty())
            return false;
        bool sent = false;
        for (const InvitationPeer& peer : invitationPeers)
            sent = peer.socket->write(frame) == frame.size() || sent;
        return sent;
    }

    // To the one channel whose invitation is meant, unlike sendInvitation(), which writes to all.
    void answerInvitation(QLocalSocket* socket, const QVariantMap& message) {
        socket->write(platform::encodeMessageFrame(message));
    }

    // The session token of the invitation's hints; empty when it has none.
    static QString sessionToken(const QVariantMap& invite) {
        // A level that is missing turns into an empty map, so no step needs a check of its own.
        const QVariantMap hints = invite.value(invitation::InfoKey).toMap().value(invitation::HintsKey).toMap();
        const QVariant token =
            hints.value(QStringLiteral("com.corvana.private.helmsway")).toMap().value(QStringLiteral("sessionToken"));
        return platform::isString(token) ? token.toString() : QString();
    }

    // The code and the word say the same thing in two forms, such as 4 with UserDidNotAnswer or 7
    // with RemoteUserDisconnected.
    static QVariantMap endInfo(qint64 code, const QString& reason) {
        return {{QStringLiteral("sessionEndedReason"), platform::number(code)}, {QStringLiteral("REASON"), reason}};
    }

    // Handles an invitation, or its withdrawal, from one channel. The caller has just found the
    // channel's entry, so findPeer() can be used here without a check.
    void onInvitationMessage(QLocalSocket* socket, const QVariantMap& message) {
        const QString notice = message.value(invitation::NoticeKey).toString();
        if (notice == invitation::Invite) {
            inviteMethod = message.value(invitation::InfoKey).toMap().value(invitation::InviteMethodKey).toInt();
            say(inviteMethod == SharedSettingsInvite ? QStringLiteral("invited shared-settings") : QStringLiteral("invited"));
            // The token comes before the scripted answer: a wrong one ends the invitation even
            // when the customer is set to accept.
            if (expectedToken && sessionToken(message) != *expectedToken) {
                // What a validation of the token with the web service would find.
                answerInvitation(socket, {{invitation::NoticeKey, invitation::Ended},
                                {invitation::InfoKey, endInfo(6, QStringLiteral("TokenAuthenticationFailed"))}});
                say(QStringLiteral("token-refused"));
                return;
            }
            // A word that none of the branches knows sends nothing, and the invitation stays open
            // without an answer.
            const QString answer = answers.value(QStringLiteral("invite"));
            if (answer == QLatin1String("accept") || answer == QLatin1String("end-on-connect")) {
                const QString password = oneTimePassword();
                // Kept with the channel for checkPassword(). A new invitation on the same channel
                // replaces the password of the one before.
                findPeer(socket)->password = password;
                findPeer(socket)->endOnConnect = answer == QLatin1String("end-on-connect");
                QString host = rfbListener.serverAddress().toString();
                // A listener on all addresses has no address of its own to connect to, so the
                // viewer is given the loopback one.
                if (rfbListener.serverAddress() == QHostAddress::AnyIPv4 || rfbListener.serverAddress() == QHostAddress::Any)
                    host = QStringLiteral("127.0.0.1");
                answerInvitation(socket, {{invitation::NoticeKey, invitation::Accepted},
                                {invitation::InfoKey, QVariantMap()},
                                {invitation::HostKey, host},
                                {invitation::PortKey, platform::number(qint64(rfbListener.serverPort()))},
                                {invitation::PasswordKey, password}});
                say(QStringLiteral("accepted ") + password);
            } else if (answer == QLatin1String("decline")) {
                answerInvitation(socket, {{invitation::NoticeKey, invitation::Declined},
                                {invitation::InfoKey, endInfo(2, QStringLiteral("UserDeclined"))}});
                say(QStringLiteral("declined"));
            } else if (answer == QLatin1String("cancel")) {
                answerInvitation(socket, {{invitation::NoticeKey, invitation::Cancelled},
                                {invitation::InfoKey, endInfo(2, QStringLiteral("UserCanceled"))}});
                say(QStringLiteral("cancelled"));
            } else if (answer == QLatin1String("unanswered")) {
                // The service's end of an invitation that the customer let go.
                answerInvitation(socket, {{invitation::NoticeKey, invitation::Ended},
                                {invitation::InfoKey, endInfo(4, QStringLiteral("UserDidNotAnswer"))}});
                say(QStringLiteral("unanswered"));
            }
        } else if (notice == invitation::Cancel || notice == invitation::End) {
            // An accepted invitation that was not used yet can no longer be used. A viewer already
            // connected stays, as nothing is closed here.
            findPeer(socket)->password.clear();
            say(QStringLiteral("invitation-ended"));
        }
    }
};

// Only stores the options; nothing is painted or opened until start().
SimulatedDevice::SimulatedDevice(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

SimulatedDevice::~SimulatedDevice() {
    // Unset when start() was not called or gave up before the RFB part.
    if (impl_->screen) {
        // Disconnecting the viewers calls clientGone(), which needs Impl; impl_ is destroyed only
        // after this body.
        rfbShutdownServer(impl_->screen, TRUE);
        // The pixels are not the library's to free; they belong to served.
        rfbScreenCleanup(impl_->screen);
    }
}

// Checks the options, paints, opens both servers and runs the script, in that order. False means
// the reason has been printed, and a part already opened is closed by the destructor.
bool SimulatedDevice::start() {
    if (impl_->options.account.isEmpty()) {
        say(QStringLiteral("error an account is needed (--account)"));
        return false;
    }
    // Numbers outside the range are moved into it and not refused: 0 displays become 1, and 9
    // become 4. This comes before the width is worked out from them.
    impl_->options.displays = qBound(1, impl_->options.displays, 4);
    impl_->options.viewers = qBound(1, impl_->options.viewers, 4);
    // The displays lie side by side: a desktop the viewer would refuse is not served.
    const qint64 width = qint64(impl_->options.displaySize.width()) * impl_->options.displays;
    const qint64 height = impl_->options.displaySize.height();
    using platform::screensharing::MaxScreenPixels;
    using platform::screensharing::MaxScreenSide;
    // Four displays of 1920 pixels make a desktop 7680 wide, and that sum is what counts. The
    // sides are tested first, so the product is only formed from sides within the limit.
    if (width <= 0 || height <= 0 || width > MaxScreenSide || height > MaxScreenSide
        || width * height > MaxScreenPixels) {
        say(QStringLiteral("error a desktop of %1 by %2 pixels cannot be shown to a viewer").arg(width).arg(height));
        return false;
    }
    // Before startRfb(), which takes its size and first picture from the desktop.
    impl_->drawDesktop();
    if (!impl_->startRfb() || !impl_->startInvitations())
        return false;
    // The script runs before "ready", so whoever waits for that line finds its settings in force.
    for (const QString& command : impl_->options.script)
        runCommand(command);
    // The second word is the port, which DeviceProcess::start() reads from this line.
    say(QStringLiteral("ready %1").arg(impl_->rfbListener.serverPort()));
    return true;
}

// Carries out one command line. There is no return value: success and errors are told on standard
// output, and a command with a wrong number of words ends as unknown.
void SimulatedDevice::runCommand(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString command = words[0];
    Impl& d = *impl_;
    // A number or a colour that does not read as one is an error, not a zero or black.
    bool numbersRead = true;
    // A missing word gives the fallback and is no error; a word that is not a number clears
    // numbersRead, which the commands check before they act.
    const auto number = [&](qsizetype at, int fallback = 0) {
        if (at >= words.size())
            return fallback;
        bool ok = false;
        const int value = words[at].toInt(&ok);
        // Once false it stays false, so one check covers all the values a command reads.
        numbersRead = numbersRead && ok;
        return value;
    };
    const auto colour = [&](qsizetype at, const QString& fallback) {
        const QColor value(words.value(at, fallback));
        numbersRead = numbersRead && value.isValid();
        return value;
    };
    // Stands before the general "set", which would refuse the name because the token is not among
    // the answers.
    if (command == QLatin1String("set") && words.size() == 3 && words[1] == QLatin1String("token")) {
        if (words[2] == QLatin1String("any"))
            d.expectedToken.reset();
        else
            d.expectedToken = words[2];
        // The line is repeated exactly as it came; DeviceProcess::set() waits for it.
        say(line);
    } else if (command == QLatin1String("set") && words.size() == 3) {
        if (!d.answers.contains(words[1])) {
            say(QStringLiteral("error nothing to set called %1").arg(words[1]));
            return;
        }
        // Only the name was checked. The word itself is judged when the question comes up.
        d.answers.insert(words[1], words[2]);
        say(line);
    } else if (command == QLatin1String("line") && words.size() >= 2) {
        const int y = number(1);
        const QColor color = colour(2, QStringLiteral("#ff00ff"));
        if (!numbersRead || y < 0 || y >= d.desktop.height()) {
            say(QStringLiteral("error not a row and colour: %1").arg(line));
            return;
        }
        QPainter painter(&d.desktop);
        painter.fillRect(QRect(0, y, d.desktop.width(), 1), color);
        painter.end();
        d.changed(QRect(0, y, d.desktop.width(), 1));
    } else if (command == QLatin1String("fill") && words.size() == 2) {
        const QColor color = colour(1, QString());
        if (!numbersRead) {
            say(QStringLiteral("error not a colour: %1").arg(words[1]));
            return;
        }
        d.desktop.fill(color);
        d.changed(d.desktop.rect());
    } else if (command == QLatin1String("scroll") && words.size() == 2) {
        // Limited to the height of the desktop, as moving further leaves the same empty picture.
        const int dy = qBound(-d.desktop.height(), number(1), d.desktop.height());
        if (!numbersRead) {
            say(QStringLiteral("error not a number of rows: %1").arg(words[1]));
            return;
        }
        // The picture is drawn back onto the image it came from, so it needs a copy of its own.
        const QImage before = d.desktop.copy();
        d.desktop.fill(QColor(250, 250, 250));
        QPainter painter(&d.desktop);
        // A positive number moves the contents up: after "scroll 20" the old row 20 is at the top
        // and the last 20 rows show the plain fill.
        painter.drawImage(0, -dy, before);
        painter.end();
        d.changed(d.desktop.rect());
    } else if (command == QLatin1String("load") && words.size() >= 2) {
        const int display = number(2);
        // load() prints its own error for a bad file or display, so only a word that is no number
        // is reported here.
        if (numbersRead && d.load(words[1], display))
            d.changed(d.desktop.rect());
        else if (!numbersRead)
            say(QStringLiteral("error not a display: %1").arg(words[2]));
    } else if (command == QLatin1String("select") && words.size() == 2) {
        const int display = number(1);
        if (numbersRead)
            d.select(display);
        else
            say(QStringLiteral("error not a display: %1").arg(words[1]));
    } else if (command == QLatin1String("displays") && words.size() == 2) {
        const int count = number(1);
        if (!numbersRead || count < 1 || count > 4) {
            say(QStringLiteral("error not a number of displays from 1 to 4: %1").arg(words[1]));
            return;
        }
        d.options.displays = count;
        d.drawDesktop();
        // After going from three displays to two, a selected third one no longer exists, and all
        // are shown.
        if (d.selected >= count)
            d.selected = -1;
        d.serveView();
        say(QStringLiteral("displays %1").arg(count));
    } else if (command == QLatin1String("copy") && words.size() >= 2) {
        // Everything after the first space, taken from the line and not from the words, so that
        // several spaces in a row survive.
        d.clipboard = line.section(u' ', 1);
        QByteArray latin1 = d.clipboard.toLatin1();
        if (d.screen)
            rfbSendServerCutText(d.screen, latin1.data(), int(latin1.size()));
        d.pump();
        say(QStringLiteral("copied %1").arg(d.clipboard));
    } else if (command == QLatin1String("pause")) {
        d.setPaused(true);
    } else if (command == QLatin1String("resume")) {
        d.setPaused(false);
    } else if (command == QLatin1String("message") && words.size() >= 2) {
        QVariantMap message{{QStringLiteral("status"), words[1]}};
        if (words.size() >= 3)
            message.insert(QStringLiteral("REASON"), words[2]);
        d.sendMessage(message);
    } else if (command == QLatin1String("settings") && words.size() == 2) {
        // The customer's settings from a JSON fixture of its system.
        QFile file(words[1]);
        // A file that cannot be opened gives an empty document, which then fails the same test as
        // one that holds no JSON object.
        const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
        if (!document.isObject()) {
            say(QStringLiteral("error not a settings file: %1").arg(words[1]));
            return;
        }
        QVariantMap settings = document.object().toVariantMap();
        // Replaces a status that the file may hold, so the message always reads as settings.
        settings.insert(QStringLiteral("status"), QStringLiteral("Settings"));
        if (d.sendMessage(settings))
            say(QStringLiteral("settings-sent"));
        else
            say(QStringLiteral("error settings not sent: no advisor, or over %1 bytes").arg(platform::MaxMessageFrameLength));
    } else if (command == QLatin1String("end")) {
        d.sendInvitation({{invitation::NoticeKey, invitation::Ended},
                          {invitation::InfoKey, Impl::endInfo(7, QStringLiteral("RemoteUserDisconnected"))}});
        // Invitations accepted but not yet used end too; otherwise a viewer could still connect
        // after the customer had left.
        for (Impl::InvitationPeer& peer : d.invitationPeers)
            peer.password.clear();
        d.closeViewers();
        say(QStringLiteral("ended"));
    } else if (command == QLatin1String("disconnect")) {
        // Drops the connections without a word to the advisors, and the channels stay. The
        // password was used up on connecting, so coming back takes a new invitation.
        d.closeViewers();
    } else if (command == QLatin1String("garbage") && words.size() == 2) {
        // Raw bytes given in hexadecimal, put into the stream of every viewer, with or without the
        // extension, and without any framing.
        const QByteArray bytes = QByteArray::fromHex(words[1].toLatin1());
        for (const auto& [client, notifier] : d.clients)
            rfbWriteExact(client, bytes.constData(), int(bytes.size()));
    } else if (command == QLatin1String("snapshot") && words.size() == 2) {
        // Saves what the viewers get, not the desktop: only the selected display, and while paused
        // the picture from before the later changes.
        if (d.served.convertToFormat(QImage::Format_RGB32).save(words[1], "PNG"))
            say(QStringLiteral("snapshot"));
        else
            say(QStringLiteral("error cannot save a snapshot at %1").arg(words[1]));
    } else if (command == QLatin1String("quit")) {
        QCoreApplication::quit();
    } else {
        say(QStringLiteral("error unknown command: %1").arg(line));
    }
}
