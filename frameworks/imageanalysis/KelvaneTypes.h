#pragma once

// The value types that Kelvane exports next to its image processor: the verdict
// on a frame, the kinds of personal data, the screen regions to mask, the kinds
// of explicit content and the log levels. Case order is declaration order.

#include <QString>

#include <optional>
#include <span>

namespace kelvane {

// The verdict on one frame; raw value = case name.
enum class ImageProcessorResult { Pii, ExplicitContent, InvalidFrame, None };

// Kinds of personal data; raw value = case name. The raw value is the name the
// server configuration lists a kind by.
enum class PiiTypes {
    CreditCard,
    RoutingNumber,
    BankAccountNumber,
    SSN,
    PaymentWindow,
    PersonalPublicServiceNumber,
    SocialInsuranceNumber,
    NationalInsuranceNumber,
    CURP,
    CPF,
    NationalHealthIndexNumber,
    ResidentIDCardNumber,
    TaiwanIDCardNumber,
    SingaporeIDCardNumber,
    HongKongIDCardNumber,
    AustraliaTaxFileNumber,
    MacaoResidentIDCardNumber,
    JapanMyNumber,
    INVALID,
    None,
};

// Exported only; raw values differ from the case names.
enum class IMEICreditCardType { AmericanExpress, Discover };

// Raw value = case name.
enum class ExplicitContentType { HumanAnatomy, HateSymbol, NSFW, Unknown, None };

// The region of the window that holds a finding. No raw values; the tenth
// case keeps its historical spelling.
enum class PIIQuadrant {
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    LeftHalf,
    RightHalf,
    TopHalf,
    BottomHalf,
    TopLeftBottomRight,
    TopRightBottmLeft,
    FullScreen,
    None,
};

// No raw values.
enum class KelvaneLogLevel { info, debug };

// Raw values of the text-valued enumerations.
QString rawValue(ImageProcessorResult value);
QString rawValue(PiiTypes value);
QString rawValue(IMEICreditCardType value);
QString rawValue(ExplicitContentType value);

// Failable creation from a raw value: exact, case-sensitive comparison.
template <typename Enum>
std::optional<Enum> fromRawValue(const QString& text);

template <> std::optional<ImageProcessorResult> fromRawValue<ImageProcessorResult>(const QString& text);
template <> std::optional<PiiTypes> fromRawValue<PiiTypes>(const QString& text);
template <> std::optional<IMEICreditCardType> fromRawValue<IMEICreditCardType>(const QString& text);
template <> std::optional<ExplicitContentType> fromRawValue<ExplicitContentType>(const QString& text);

// Case names of the enumerations without raw values, for log lines.
QString caseName(PIIQuadrant value);
QString caseName(KelvaneLogLevel value);

// Every case of PiiTypes in declaration order.
std::span<const PiiTypes> allPiiTypes();

} // namespace kelvane
