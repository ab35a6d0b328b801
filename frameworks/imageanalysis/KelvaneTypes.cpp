#include "KelvaneTypes.h"

#include <array>
#include <utility>

namespace kelvane {

namespace {

template <typename Enum, std::size_t N>
using NameTable = std::array<std::pair<Enum, const char*>, N>;

constexpr NameTable<ImageProcessorResult, 4> imageProcessorResultNames{{
    {ImageProcessorResult::Pii, "Pii"},
    {ImageProcessorResult::ExplicitContent, "ExplicitContent"},
    {ImageProcessorResult::InvalidFrame, "InvalidFrame"},
    {ImageProcessorResult::None, "None"},
}};

constexpr NameTable<PiiTypes, 20> piiTypeNames{{
    {PiiTypes::CreditCard, "CreditCard"},
    {PiiTypes::RoutingNumber, "RoutingNumber"},
    {PiiTypes::BankAccountNumber, "BankAccountNumber"},
    {PiiTypes::SSN, "SSN"},
    {PiiTypes::PaymentWindow, "PaymentWindow"},
    {PiiTypes::PersonalPublicServiceNumber, "PersonalPublicServiceNumber"},
    {PiiTypes::SocialInsuranceNumber, "SocialInsuranceNumber"},
    {PiiTypes::NationalInsuranceNumber, "NationalInsuranceNumber"},
    {PiiTypes::CURP, "CURP"},
    {PiiTypes::CPF, "CPF"},
    {PiiTypes::NationalHealthIndexNumber, "NationalHealthIndexNumber"},
    {PiiTypes::ResidentIDCardNumber, "ResidentIDCardNumber"},
    {PiiTypes::TaiwanIDCardNumber, "TaiwanIDCardNumber"},
    {PiiTypes::SingaporeIDCardNumber, "SingaporeIDCardNumber"},
    {PiiTypes::HongKongIDCardNumber, "HongKongIDCardNumber"},
    {PiiTypes::AustraliaTaxFileNumber, "AustraliaTaxFileNumber"},
    {PiiTypes::MacaoResidentIDCardNumber, "MacaoResidentIDCardNumber"},
    {PiiTypes::JapanMyNumber, "JapanMyNumber"},
    {PiiTypes::INVALID, "INVALID"},
    {PiiTypes::None, "None"},
}};

constexpr NameTable<IMEICreditCardType, 2> imeiCreditCardTypeNames{{
    {IMEICreditCardType::AmericanExpress, "AMERICAN EXPRESS"},
    {IMEICreditCardType::Discover, "DISCOVER"},
}};

constexpr NameTable<ExplicitContentType, 5> explicitContentTypeNames{{
    {ExplicitContentType::HumanAnatomy, "HumanAnatomy"},
    {ExplicitContentType::HateSymbol, "HateSymbol"},
    {ExplicitContentType::NSFW, "NSFW"},
    {ExplicitContentType::Unknown, "Unknown"},
    {ExplicitContentType::None, "None"},
}};

constexpr NameTable<PIIQuadrant, 12> quadrantNames{{
    {PIIQuadrant::TopLeft, "TopLeft"},
    {PIIQuadrant::TopRight, "TopRight"},
    {PIIQuadrant::BottomLeft, "BottomLeft"},
    {PIIQuadrant::BottomRight, "BottomRight"},
    {PIIQuadrant::LeftHalf, "LeftHalf"},
    {PIIQuadrant::RightHalf, "RightHalf"},
    {PIIQuadrant::TopHalf, "TopHalf"},
    {PIIQuadrant::BottomHalf, "BottomHalf"},
    {PIIQuadrant::TopLeftBottomRight, "TopLeftBottomRight"},
    {PIIQuadrant::TopRightBottmLeft, "TopRightBottmLeft"},
    {PIIQuadrant::FullScreen, "FullScreen"},
    {PIIQuadrant::None, "None"},
}};

template <typename Enum, std::size_t N>
QString nameOf(const NameTable<Enum, N>& table, Enum value) {
    for (const auto& [candidate, name] : table) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueNamed(const NameTable<Enum, N>& table, const QString& text) {
    for (const auto& [candidate, name] : table) {
        if (text == QLatin1String(name))
            return candidate;
    }
    return std::nullopt;
}

constexpr auto makePiiTypeList() {
    std::array<PiiTypes, piiTypeNames.size()> list{};
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = piiTypeNames[i].first;
    return list;
}

constexpr auto piiTypeList = makePiiTypeList();

} // namespace

QString rawValue(ImageProcessorResult value) { return nameOf(imageProcessorResultNames, value); }
QString rawValue(PiiTypes value) { return nameOf(piiTypeNames, value); }
QString rawValue(IMEICreditCardType value) { return nameOf(imeiCreditCardTypeNames, value); }
QString rawValue(ExplicitContentType value) { return nameOf(explicitContentTypeNames, value); }

template <>
std::optional<ImageProcessorResult> fromRawValue<ImageProcessorResult>(const QString& text) {
    return valueNamed(imageProcessorResultNames, text);
}
template <>
std::optional<PiiTypes> fromRawValue<PiiTypes>(const QString& text) {
    return valueNamed(piiTypeNames, text);
}
template <>
std::optional<IMEICreditCardType> fromRawValue<IMEICreditCardType>(const QString& text) {
    return valueNamed(imeiCreditCardTypeNames, text);
}
template <>
std::optional<ExplicitContentType> fromRawValue<ExplicitContentType>(const QString& text) {
    return valueNamed(explicitContentTypeNames, text);
}

QString caseName(PIIQuadrant value) { return nameOf(quadrantNames, value); }

QString caseName(KelvaneLogLevel value) {
    return value == KelvaneLogLevel::info ? QStringLiteral("info") : QStringLiteral("debug");
}

std::span<const PiiTypes> allPiiTypes() { return piiTypeList; }

} // namespace kelvane
