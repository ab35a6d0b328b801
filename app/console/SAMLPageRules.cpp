#include "app/console/SAMLPageRules.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <memory>

namespace tessera::saml {

namespace {

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

QString attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool hasAttribute(xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

bool named(xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The first element below `root`, in document order, with the tag and the
// attribute "name" of that value.
xmlNode* firstNamed(xmlNode* root, const char* tag, const QString& nameValue) {
    for (xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
        if (named(node, tag) && attribute(node, "name") == nameValue)
            return node;
        if (xmlNode* found = firstNamed(node, tag, nameValue))
            return found;
    }
    return nullptr;
}

xmlNode* bodyOf(xmlDoc* document) {
    xmlNode* root = xmlDocGetRootElement(document);
    if (!root)
        return nullptr;
    if (named(root, "body"))
        return root;
    for (xmlNode* node = root->children; node; node = node->next)
        if (named(node, "body"))
            return node;
    return nullptr;
}

} // namespace

QString extractToken(const QString& page) {
    if (!page.contains(LoginScriptPrefix))
        return QString();
    static const QRegularExpression separators(QStringLiteral("[&\\r\\n]"));
    for (const QString& part : page.split(separators)) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() > 1 && pieces.first() == QLatin1String("token"))
            return pieces.at(1);
    }
    return QString();
}

QString utf8Text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

std::optional<QVariantMap> getSAMLRequestAttributes(const QByteArray& page) {
    if (page.isEmpty() || utf8Text(page).isEmpty())
        return std::nullopt;
    const std::unique_ptr<xmlDoc, DocumentFree> document(
        htmlReadMemory(page.constData(), int(std::min<qsizetype>(page.size(), INT_MAX)), nullptr, "UTF-8",
                       HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!document)
        return std::nullopt;
    xmlNode* body = bodyOf(document.get());
    if (!body)
        return std::nullopt;
    xmlNode* form = firstNamed(body, "form", QStringLiteral("saml"));
    xmlNode* input = firstNamed(body, "input", QStringLiteral("SAMLRequest"));
    const QString request = input ? attribute(input, "value") : QString();
    if (request.isEmpty())
        return std::nullopt;
    if (form && !hasAttribute(form, "action"))
        return QVariantMap();
    return QVariantMap{{QStringLiteral("actionURL"), form ? attribute(form, "action") : QString()},
                       {QStringLiteral("SAMLRequest"), request}};
}

QByteArray assertionConsumerBody(const QString& samlResponse) {
    static const QByteArray reserved("*!'();:@+$,/?%#[]\"<>~`{}|^.\\&=");
    QByteArray body("SAMLResponse=");
    for (const char byte : samlResponse.toUtf8()) {
        if (reserved.contains(byte))
            body += '%' + QByteArray::number(uchar(byte), 16).toUpper().rightJustified(2, '0');
        else
            body += byte;
    }
    return body;
}

} // namespace tessera::saml
