#pragma once

// Check-digit validators of personal-data matches. Each takes the text that a
// kind's pattern matched and answers true or false; none fails. Only the
// routing-number check uses the instance, which caches the routing list.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kelvane {

class PIIValidator {
public:
    using RoutingNumbersList = QMap<QString, QList<QMap<QString, QString>>>;

    // Which check digit of a CPF number.
    enum class CPFCheckDigit { first, second };

    bool checkIfRoutingNumbersExistsInList(const QString& number);
    void getRoutingNumberList();
    bool isRoutingNumberValid(const QString& text);

    static bool isLuhnAlgorithmSuccessful(const QString& text);
    static bool isCreditCardValid(const QString& text);
    static bool isPersonalPublicServiceNumberValid(const QString& text);
    static bool isSocialInsuranceNumberValid(const QString& text);
    static bool isCPFNumberValid(const QString& text);
    static qint64 calculateCheckDigitForCPF(const QList<qint64>& cpfNumber, CPFCheckDigit checkDigitNumber);
    static int getOrdinalPosition(const QString& character);
    static bool isNationalHealthIndexNumberValid(const QString& text);
    static bool isResidentIDCardValid(const QString& text);
    static bool isTaiwanIDCardValid(const QString& text);
    static bool isSingaporeIDCardValid(const QString& text);
    static bool isHongKongIDCardValid(const QString& text);
    static bool isAustralianTaxFileNumberValid(const QString& text);
    static bool isJapanMyNumberValid(const QString& text);

    const std::optional<RoutingNumbersList>& routingNumbersList() const { return routingNumbersList_; }

private:
    std::optional<RoutingNumbersList> routingNumbersList_;
};

} // namespace kelvane
