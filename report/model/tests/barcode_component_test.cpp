/*
 * Drives barcode components through their setters and checks the data, sizes and flags that
 * result, along with the message boxes raised on the way. A test that expects a box queues it on a
 * DialogAnswerer before the call that raises it, and can then check that nothing is left pending.
 * The order of the setters matters: SetBarCodeType replaces the data with the new type's sample
 * and changes companion settings, so data, ratio and AutoEncode are set after it, while the
 * check-digit setting usually comes before it. The last tests take the same settings through a
 * stream, the design popup items and the script adapter.
 */
#include "report/model/barcode.h"
#include "report/model/barcode_adapters.h"
#include "report/model/report_adapters.h"
#include "report/model/tests/report_fixtures.h"
#include "testsupport/dialog_answerer.h"

#include "platform/stream/object_stream.h"
#include "platform/stream/text_form.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using reporttest::ReportTest;

namespace {

// The code is a UTF-16 unit, not a byte of some encoding, so ctl(209) is the very character Ñ that
// the Code 128 cases below also write as text.
QString ctl(int code) { return QString(QChar(char16_t(code))); }

class BarCodeComponent : public ReportTest {};

TEST_F(BarCodeComponent, TypeChangeSamplesPassTheirOwnValidation) {
    // Every type's sample, with and without check-digit calculation, is accepted by the
    // type's validation and encodes: no message box may appear.
    testsupport::DialogAnswerer answerer;
    // The list is written out by hand: a type added to the enumeration is covered here only once
    // it is added too.
    const TppBarCodeType types[] = {TppBarCodeType::bcUPC_A, TppBarCodeType::bcUPC_E, TppBarCodeType::bcEAN_13,
                                    TppBarCodeType::bcEAN_8, TppBarCodeType::bcInt2of5, TppBarCodeType::bcCode128,
                                    TppBarCodeType::bcCode39, TppBarCodeType::bcPostnet, TppBarCodeType::bcFIM,
                                    TppBarCodeType::bcCodabar};
    for (bool calc : {true, false}) {
        for (TppBarCodeType type : types) {
            TppBarCode code;
            // Set before the type, because the sample has to fit it: UPC-E takes 6 digits when the
            // check digit is calculated and 7 when it is part of the data.
            code.SetCalcCheckDigit(calc);
            code.SetBarCodeType(type);
            if (code.BarCodeType() != type) code.SetBarCodeType(type);
            EXPECT_TRUE(code.Validate(code.Data())) << int(type) << " calc " << calc << " " << code.Data().toStdString();
            // Validation alone does not show that bars come out. The measuring command holds the
            // encoded modules, so its flag and a filled buffer are checked as well.
            TppDrawBarCode& cmd = code.MeasuringCommand();
            EXPECT_TRUE(cmd.CodeOK()) << int(type) << " calc " << calc;
            EXPECT_FALSE(cmd.ModuleBuffer().IsEmpty()) << int(type) << " calc " << calc;
        }
    }
    TppBarCode i25;
    i25.SetCalcCheckDigit(false);
    i25.SetBarCodeType(TppBarCodeType::bcInt2of5);
    // Ten digits, an even count, which this type demands when no check digit is added.
    EXPECT_EQ(i25.Data(), "0123456789");
    TppBarCode upce;
    upce.SetCalcCheckDigit(false);
    upce.SetBarCodeType(TppBarCodeType::bcUPC_E);
    EXPECT_EQ(upce.Data(), "0123457");
    // Nothing was queued, so this list holds whatever box appeared since the top of the test, the
    // two single components included.
    EXPECT_TRUE(answerer.Messages().empty());
}

// One component goes through the types in turn, so each block also shows that the data and
// settings of the type before are replaced.
TEST_F(BarCodeComponent, TypeChangeSetsCompanionSettings) {
    TppBarCode code;
    code.SetBarCodeType(TppBarCodeType::bcUPC_A);
    EXPECT_EQ(code.Data(), "01234567890");
    // The mm members count thousandths of a millimetre: 0.013 × 25400 = 330.2, kept as 330.
    EXPECT_EQ(code.mmBarWidth(), 330);  // 0.013 inch
    EXPECT_TRUE(code.AutoSizeFont());
    code.SetBarCodeType(TppBarCodeType::bcCode128);
    EXPECT_TRUE(code.AutoEncode());
    // The sample already carries its control characters, 210 in front and 205 before the text,
    // even though AutoEncode is on.
    EXPECT_EQ(code.Data(), ctl(210) + "1234" + ctl(205) + " abcd");
    code.SetBarCodeType(TppBarCodeType::bcPostnet);
    EXPECT_TRUE(code.AutoSize());
    EXPECT_FALSE(code.PrintHumanReadable());
    // 0.02 inch: 0.02 × 25400 = 508.
    EXPECT_EQ(code.mmBarWidth(), 508);
    TppDBBarCode db;
    EXPECT_EQ(db.GetData(), "DBBarCode");  // no field in design: the type's sample
    db.SetBarCodeType(TppBarCodeType::bcEAN_8);
    // The last digit is the check digit: 3 × (2 + 1 + 3 + 5) + (0 + 2 + 4) = 39, and 1 more makes
    // a multiple of ten.
    EXPECT_EQ(db.GetData(), "20123451");
}

TEST_F(BarCodeComponent, RefusedSettingsShowTheirMessageAndKeepTheOldValue) {
    testsupport::DialogAnswerer answerer;
    TppBarCode code;  // Code 39, in inches
    answerer.ExpectMessage("Only UPC and EAN barcodes can have add-on codes", ui::Button::Ok);
    // Two digits would be a valid length, so it is the type, still Code 39, that gets this
    // refused.
    code.SetAddOnCode("12");
    EXPECT_EQ(code.AddOnCode(), "");
    code.SetBarCodeType(TppBarCodeType::bcEAN_13);
    answerer.ExpectMessage("Add-on codes must be either 2 or 5 digits", ui::Button::Ok);
    // EAN-13 allows add-on codes, so now the length rule is the one that answers.
    code.SetAddOnCode("123");
    EXPECT_EQ(code.AddOnCode(), "");
    code.SetAddOnCode("12345");
    EXPECT_EQ(code.AddOnCode(), "12345");
    // Read after the type change, which may set the width itself; both refusals below must leave
    // exactly this value.
    const int width = code.mmBarWidth();
    // Expected texts are regular expressions searched for in the message. The anchors pin the
    // whole text here, where the other expectations in this test give only a part of it.
    answerer.ExpectMessage("^BarWidth must be at least 0.004$", ui::Button::Ok);
    code.SetBarWidth(0.003f);
    EXPECT_EQ(code.mmBarWidth(), width);
    answerer.ExpectMessage("^BarWidth can be no more than 0.1$", ui::Button::Ok);
    code.SetBarWidth(0.2f);
    EXPECT_EQ(code.mmBarWidth(), width);
    answerer.ExpectMessage("Only Interleaved 2 of 5 barcodes can have bearer bars", ui::Button::Ok);
    // The type is still EAN-13, which also explains the AutoSizeFont refusal that follows.
    code.SetBearerBars(true);
    EXPECT_FALSE(code.BearerBars());
    answerer.ExpectMessage("must have AutoSizeFont = True", ui::Button::Ok);
    code.SetAutoSizeFont(false);
    EXPECT_TRUE(code.AutoSizeFont());
    code.SetBarCodeType(TppBarCodeType::bcPostnet);
    answerer.ExpectMessage("PostNet barcodes must have AutoSize = True", ui::Button::Ok);
    code.SetAutoSize(false);
    EXPECT_TRUE(code.AutoSize());
    // Invalid data: the message, CodeOK false, and only the background is drawn.
    code.SetBarCodeType(TppBarCodeType::bcUPC_A);
    EXPECT_EQ(code.Data(), "01234567890");
    answerer.ExpectMessage("UPC-A barcodes must be 12 digits including the check digit", ui::Button::Ok);
    // The setter checks the data again. The 11 digits were right while the check digit was
    // calculated; without that, 12 are needed, so the unchanged data turns invalid.
    code.SetCalcCheckDigit(false);
    EXPECT_FALSE(code.CodeOK());
    TppDrawBarCode cmd;
    // The draw command takes over the failed state, so the drawing side does not have to validate
    // again.
    code.PropertiesToDrawCommand(&cmd);
    EXPECT_FALSE(cmd.CodeOK());
    EXPECT_EQ(answerer.Pending(), 0);
}

TEST_F(BarCodeComponent, ValidationTable) {
    // The message is a fragment of the full text. The calc flag selects the rule: UPC-E asks for 6
    // digits with it and 7 without.
    struct Case { TppBarCodeType type; bool calc; QString data; QString message; };
    const Case cases[] = {
        {TppBarCodeType::bcUPC_A, true, "0123", "UPC-A barcodes must be 11 digits"},
        {TppBarCodeType::bcUPC_A, true, "0123456789A", "UPC-A barcodes must be numeric"},
        {TppBarCodeType::bcUPC_E, true, "12345", "UPC-E barcodes must be 6 digits"},
        {TppBarCodeType::bcUPC_E, false, "012345", "UPC-E barcodes must be 7 digits including"},
        {TppBarCodeType::bcEAN_13, true, "12345678901A", "EAN-13 barcodes must be numeric"},
        {TppBarCodeType::bcEAN_8, false, "1234567", "EAN-8 barcodes must be 8 digits including"},
        {TppBarCodeType::bcInt2of5, false, "123", "even number of digits"},
        {TppBarCodeType::bcInt2of5, true, "12a", "Interleaved 2 of 5 barcodes must be numeric"},
        {TppBarCodeType::bcCode39, true, "abc_", "Code 39 barcodes can only contain"},
        {TppBarCodeType::bcPostnet, true, "1234", "5, 9, or 11 digits"},
        {TppBarCodeType::bcPostnet, true, "12a45", "PostNet barcodes must be numeric"},
        {TppBarCodeType::bcFIM, true, "D", "FIM codes are A, B, or C"},
        {TppBarCodeType::bcCodabar, true, "A12*B", "Codabar can only encode"},
        {TppBarCodeType::bcCodabar, true, "1234B", "must start and end with A, B, C, or D"},
        {TppBarCodeType::bcCodabar, true, "A12C4B", "only for the start and stop codes for Codabar. They cannot appear"},
    };
    for (const Case& c : cases) {
        // A new answerer and component for each case, so that a message left over from one case
        // cannot satisfy the next.
        testsupport::DialogAnswerer answerer;
        TppBarCode code;
        // Before the type, so that the sample loaded by the type change is valid at once. Turned
        // off afterwards, it would make a sample such as UPC-A's 11 digits fail and raise a box
        // that nothing expects yet.
        code.SetCalcCheckDigit(c.calc);
        code.SetBarCodeType(c.type);
        // Escaped because the text is matched as a pattern: the full stop in the last case must
        // match only itself. The kind of the box is checked too.
        answerer.ExpectMessage(QRegularExpression::escape(c.message), ui::Button::Ok, ui::MessageKind::Information);
        // The data goes straight to Validate and is never set on the component, so the one message
        // comes from this call.
        EXPECT_FALSE(code.Validate(c.data)) << c.data.toStdString();
        EXPECT_EQ(answerer.Pending(), 0) << c.data.toStdString();
    }
}

TEST_F(BarCodeComponent, Code128DataTellsTheUserWhatCannotBeEncodedAsGiven) {
    // Code 128 data is checked by encoding it. With AutoEncode a tab is set A's control
    // character and Latin-1 letters (é, ü, ß) go through FNC4, all silently; data that
    // begins with Ñ and holds no other control character is taken as naming its code sets
    // (Ñ is Start B), which the user is told; a character beyond Latin-1 (a Greek letter) is
    // refused and nothing is drawn.
    struct Case {
        QString data;
        bool autoEncode;
        QString message;  // empty: none
        // Kept apart from the message, since a message does not imply failure: "Ñandu" is reported
        // to the user and still encodes.
        bool codeOK;
    };
    // In the last case é is character 233, which lies between 211 and 242; after Start B (209) and
    // without AutoEncode it is read as a control character that only Code A may hold.
    const Case cases[] = {
        {"Qty\t12", true, "", true},
        {"Order 10248/A", true, "", true},
        {QString::fromUtf8("été"), true, "", true},
        {QString::fromUtf8("Grüße"), true, "", true},
        {QString::fromUtf8("Ñandu"), true, QString::fromUtf8("Code 128 takes data that begins with Ñ (#209, Start B)"), true},
        {QString::fromUtf8("Ñandú"), true, "", true},  // not Code 128 data: text, Ñ and all
        {QString::fromUtf8("Ωmega"), true, QString::fromUtf8("Code 128 cannot contain the character Ω"), false},
        {"abc", false, "Code 128 must begin with a start code", false},
        {ctl(209) + QString::fromUtf8("été"), false, "Only Code A can contain characters #211 through #242", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        testsupport::DialogAnswerer answerer;
        TppBarCode code;
        code.SetBarCodeType(TppBarCodeType::bcCode128);
        // Follows the type change, which turns AutoEncode on. The sample in place at this moment
        // begins with a control character, so switching off raises no box of its own; the count of
        // messages below relies on that.
        code.SetAutoEncode(c.autoEncode);
        if (!c.message.isEmpty())
            answerer.ExpectMessage(QRegularExpression::escape(c.message), ui::Button::Ok, ui::MessageKind::Information);
        code.SetData(c.data);
        EXPECT_EQ(answerer.Pending(), 0);
        // Pending shows that the expected box came; the count shows that no other one did.
        EXPECT_EQ(answerer.Messages().size(), c.message.isEmpty() ? 0u : 1u);
        EXPECT_EQ(code.CodeOK(), c.codeOK);
        EXPECT_EQ(code.MeasuringCommand().CodeOK(), c.codeOK);
    }
    // Turning AutoEncode off leaves plain text without a start code: the user hears so.
    testsupport::DialogAnswerer answerer;
    TppBarCode code;
    code.SetBarCodeType(TppBarCodeType::bcCode128);
    // Accepted in silence, since AutoEncode is still on and supplies the start code.
    code.SetData(QStringLiteral("Order 10248"));
    answerer.ExpectMessage(QStringLiteral("Code 128 must begin with a start code"), ui::Button::Ok,
                           ui::MessageKind::Information);
    code.SetAutoEncode(false);
    EXPECT_EQ(answerer.Pending(), 0);
    EXPECT_FALSE(code.CodeOK());
}

TEST_F(BarCodeComponent, StreamsWidthAndRatioInMMThousandths) {
    TppBarCode code;
    code.SetName("ppBarCode1");
    code.SetBarCodeType(TppBarCodeType::bcInt2of5);
    code.SetWideBarRatio(2.5f);
    // The ratio is stored like a length in inches: 2.5 × 25400 = 63500.
    EXPECT_EQ(code.mmWideBarRatio(), 63500);
    const QByteArray binary = stream::WriteComponent(code);
    // The text form serves to check names and values; the component is read back from the binary
    // form.
    const QByteArray text = stream::ObjectBinaryToText(binary);
    EXPECT_TRUE(text.contains("mmWideBarRatio = 63500")) << text.toStdString();
    // 381 is 0.015 inch, a width that this test does not set itself.
    EXPECT_TRUE(text.contains("mmBarWidth = 381")) << text.toStdString();
    EXPECT_TRUE(text.contains("BarCodeType = bcInt2of5")) << text.toStdString();
    std::unique_ptr<stream::Component> read = stream::ReadComponent(binary);
    // Only borrows the object: read owns it and has to outlive every use of back.
    auto* back = dynamic_cast<TppBarCode*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->WideBarRatio(), 2.5f);
    EXPECT_EQ(back->mmBarWidth(), 381);
    EXPECT_EQ(back->BarCodeType(), TppBarCodeType::bcInt2of5);
    EXPECT_EQ(back->Data(), "0123456789");
}

TEST_F(BarCodeComponent, PopupItemsToggleTheirSettingOrConfigure) {
    TppBarCode code;
    // Each item becomes one string of name, text number, group and kind, so a single comparison
    // covers the contents and the order.
    QStringList items;
    for (const report::DesignPopupItem& i : code.DesignPopupItems())
        items << QStringLiteral("%1 %2 %3 %4").arg(i.Name).arg(i.TextNumber).arg(i.Group).arg(i.Check ? "check" : "run");
    EXPECT_EQ(items, (QStringList{"AutoSize 226 30 check", "AutoSizeFont 441 30 check", "Configure 443 30 run",
                                  "PrintHumanReadable 442 30 check", "ReprintOnOverFlow 238 30 check",
                                  "ShiftWithParent 240 30 check", "Transparent 246 30 check"}));
    // Configure runs the installed dialog and applies what it gives.
    const report::BarCodeConfigurePrompt before = report::SetBarCodeConfigurePrompt(
        [](report::BarCodeSettings& s, TppUnitType, const std::function<void(const report::BarCodeSettings&)>&) {
            // The prompt edits the settings it is handed; returning true has them applied to the
            // component.
            s.BarCodeType = TppBarCodeType::bcCode128;
            return true;
        });
    // Index 2 is Configure in the order checked above, so an item inserted before it would make
    // this run another one.
    code.DesignPopupItems().at(2).Run();
    EXPECT_EQ(code.BarCodeType(), TppBarCodeType::bcCode128);
    // The prompt is installed outside the component and would stay in force for later tests, so
    // the previous one is put back.
    report::SetBarCodeConfigurePrompt(before);
}

TEST_F(BarCodeComponent, ScriptsReadAndWriteTheSettingsThroughTheSetters) {
    report::RegisterReportAdapters();  // as the script library does before a script runs
    testsupport::DialogAnswerer answerer;
    TppDBBarCode code;  // the data barcode reaches the same members
    // The lookup goes by class: the data barcode's meta object leads to the adapter of the plain
    // barcode.
    const TraRTTI* adapter = raGetRTTI(code.metaObject());
    ASSERT_EQ(adapter, &RTTIInstance<TraTppBarCodeRTTI>());
    struct Case {
        const char* name;
        QVariant value;
        TraDataType type;
        const char* typeName;
    } cases[] = {
        {"BarCodeType", int(TppBarCodeType::bcEAN_13), TraDataType::daEnum, "TppBarCodeType"},
        {"AddOnCode", QStringLiteral("12"), TraDataType::daString, ""},
        {"AutoEncode", false, TraDataType::daBoolean, ""},
        {"AutoSizeFont", true, TraDataType::daBoolean, ""},
        {"BarColor", 0x0000FF, TraDataType::daInteger, ""},
        {"BarWidth", 0.02f, TraDataType::daSingle, ""},
        {"BearerBars", false, TraDataType::daBoolean, ""},
        {"CalcCheckDigit", true, TraDataType::daBoolean, ""},
        {"Data", QStringLiteral("400638133393"), TraDataType::daString, ""},
        {"Orientation", int(TppBarCodeOrientation::orBottomToTop), TraDataType::daEnum, "TppBarCodeOrientation"},
        {"PrintHumanReadable", false, TraDataType::daBoolean, ""},
        {"WideBarRatio", 3.0f, TraDataType::daSingle, ""},
    };
    // The cases run in order on one component and build on each other: EAN-13 comes first so that
    // the add-on code is allowed, and CalcCheckDigit is on before the 12-digit data arrives.
    // AutoSizeFont stays true and BearerBars false, because this type refuses the opposite.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraPropRec rec;
        ASSERT_TRUE(adapter->GetPropRec(code.metaObject(), c.name, rec));
        EXPECT_EQ(rec.DataType, c.type);
        EXPECT_EQ(rec.TypeName, QString::fromLatin1(c.typeName));
        EXPECT_FALSE(rec.ReadOnly);
        QVariant v = c.value;
        ASSERT_TRUE(adapter->SetPropValue(&code, c.name, v));
        QVariant back;
        ASSERT_TRUE(adapter->GetPropValue(&code, c.name, back));
        // Singles pass through whole thousandths of a millimetre, 0.02 inch being 508, so they are
        // compared with a tolerance.
        if (c.type == TraDataType::daSingle) EXPECT_NEAR(back.toFloat(), c.value.toFloat(), 1e-5);
        else EXPECT_EQ(back, c.value);
    }
    // A refused value keeps the old one, with its message.
    answerer.ExpectMessage("Add-on codes must be either 2 or 5 digits", ui::Button::Ok);
    QVariant three = QStringLiteral("123");
    // True although the value is refused: the result says that the member was found and written
    // through its setter, not that the setter kept the value.
    ASSERT_TRUE(adapter->SetPropValue(&code, "AddOnCode", three));
    EXPECT_EQ(code.AddOnCode(), "12");
    QVariant left;
    ASSERT_TRUE(adapter->GetPropValue(&code, "mmLeft", left));  // handed to the printable's adapter
}

}  // namespace
