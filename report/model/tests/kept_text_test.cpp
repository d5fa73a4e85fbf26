// A variable and a system variable keep the text they last made and give it again while
// nothing it is made of has changed (a script reads Text in a loop). Each change of what the
// text is made of must be seen at the next read: here every input is changed in turn and the
// text read again, and compared with what a new component, which has no kept text, shows in
// the same state.

#include "report/model/variable.h"

#include "report/model/band_classes.h"
#include "report/model/report.h"
#include "report/model/tests/report_fixtures.h"
#include "report/page/enum_type.h"
#include "report/page/report_texts.h"
#include "report/page/resource_manager.h"

#include "platform/format/format_settings.h"
#include "testsupport/widget_helpers.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>
#include <random>

using namespace reporttest;

namespace {

/// A report with one detail band that holds the components under test.
struct Holder {
    TComponent form;
    TppReport* report = new TppReport(&form);
    TppDetailBand* band = new TppDetailBand(&form);
    Holder() { band->SetReport(report); }

    template <class T>
    T* add() {
        auto* c = new T(&form);
        c->SetBand(band);
        return c;
    }
};

/// The text a new system variable of the same type and format shows now (nothing kept).
QString freshText(Holder& h, const TppSystemVariable& v) {
    auto* fresh = h.add<TppSystemVariable>();
    fresh->SetVarType(v.VarType());
    fresh->SetDisplayFormat(v.DisplayFormat());
    fresh->SetUserName(v.UserName());
    if (v.State() & ppsDesignControl) fresh->AddState(ppsDesignControl);
    const QString text = fresh->GetText();
    delete fresh;
    return text;
}

/// Whether the type's text follows the clock.
bool clocked(TppVarType t) {
    return t == TppVarType::vtDate || t == TppVarType::vtDateTime || t == TppVarType::vtTime ||
           t == TppVarType::vtPrintDateTime;
}

/// The variable's text equals a new one's in the same state. A text that follows the clock
/// is compared when the new one shows the same text before and after the read (tried again
/// when the clock moved on in between, a bounded number of times).
::testing::AssertionResult showsAsNew(Holder& h, const TppSystemVariable& v) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QString before = freshText(h, v);
        const QString text = v.GetText();
        const QString after = freshText(h, v);
        if (before != after) {
            if (clocked(v.VarType())) continue;
            return ::testing::AssertionFailure() << "a new one changed without a change: " << before.toStdString();
        }
        if (text == before) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "kept \"" << text.toStdString() << "\", a new one shows \""
                                             << before.toStdString() << "\"";
    }
    return ::testing::AssertionFailure() << "the clock never held still for one read";
}

class KeptText : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        report::DeclareFoundationTexts();
        ppFreeResourceManager();
        ppGetResourceManager().SetSearchFolders({m_folder.path()});
    }
    void TearDown() override {
        ppFreeResourceManager();
        report::DeclareTexts({{16, "of"}, {18, "Page"}});
        ReportTest::TearDown();
    }
    QTemporaryDir m_folder;
    format::ScopedSettings m_settings{format::FormatSettings{}};
};

TEST_F(KeptText, a_system_variable_read_again_shows_each_change_of_what_it_is_made_of) {
    Holder h;
    auto* v = h.add<TppSystemVariable>();
    v->SetUserName(QStringLiteral("SystemVariable1"));
    QFile module(m_folder.filePath(QStringLiteral("tsPrint.fra")));
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.write("43016=sur\n");
    module.close();
    format::FormatSettings dashed;
    dashed.shortDateFormat = QStringLiteral("yyyy-mm-dd");
    dashed.longTimeFormat = QStringLiteral("hh.nn.ss");
    std::optional<format::ScopedSettings> otherSettings;
    int formatCalls = 0;

    struct Step {
        const char* change;
        std::function<void()> apply;
        const char* expected;  ///< the text after it; nullptr: what a new one shows (clock)
    };
    const std::vector<Step> steps = {
        {"the type: page number", [&] { v->SetVarType(TppVarType::vtPageNo); }, "1"},
        {"a display format", [&] { v->SetDisplayFormat(QStringLiteral("0.00")); }, "1.00"},
        {"another display format", [&] { v->SetDisplayFormat(QStringLiteral("#,##0.0")); }, "1.0"},
        {"no display format", [&] { v->SetDisplayFormat(QString()); }, "1"},
        {"the type: page set", [&] { v->SetVarType(TppVarType::vtPageSetDesc); }, "Page 1 of 1"},
        {"a program text", [&] { report::DeclareTexts({{18, "Seite"}}); }, "Seite 1 of 1"},
        {"a language module",
         [&] {
             ppGetResourceManager().RegisterModule(QStringLiteral("tsPrint"));
             ASSERT_TRUE(ppGetResourceManager().SetLanguage(TppLanguageType::lgFrench));
         },
         "Seite 1 sur 1"},
        {"the module forgotten", [&] { ppGetResourceManager().UnRegisterModule(QStringLiteral("tsPrint")); },
         "Seite 1 of 1"},
        {"the program text back", [&] { report::DeclareTexts({{18, "Page"}}); }, "Page 1 of 1"},
        {"design display", [&] { v->AddState(ppsDesignControl); }, "SystemVariable1: PageSetDesc"},
        {"the user name", [&] { v->SetUserName(QStringLiteral("Pages")); }, "Pages: PageSetDesc"},
        {"the type in design display", [&] { v->SetVarType(TppVarType::vtPageCount); }, "Pages: PageCount"},
        {"out of design display", [&] { v->RemoveState(ppsDesignControl); }, "1"},
        {"the type: date", [&] { v->SetVarType(TppVarType::vtDate); }, nullptr},
        {"the format settings", [&] { otherSettings.emplace(dashed); }, nullptr},
        {"the format settings back", [&] { otherSettings.reset(); }, nullptr},
        {"a date's display format", [&] { v->SetDisplayFormat(QStringLiteral("yyyy mm dd")); }, nullptr},
        {"another date's display format", [&] { v->SetDisplayFormat(QStringLiteral("dd/mm/yy")); }, nullptr},
        {"a program text read with a date", [&] { report::DeclareTexts({{18, "Seite"}}); }, nullptr},
        {"the format settings with a date's format", [&] { otherSettings.emplace(dashed); }, nullptr},
        {"no date format", [&] { v->SetDisplayFormat(QString()); }, nullptr},
        {"the format settings back again", [&] { otherSettings.reset(); }, nullptr},
        {"the type: time", [&] { v->SetVarType(TppVarType::vtTime); }, nullptr},
        {"a display format with milliseconds", [&] { v->SetDisplayFormat(QStringLiteral("hh:nn:ss.zzz")); }, nullptr},
        {"the type: date and time", [&] { v->SetVarType(TppVarType::vtDateTime); }, nullptr},
        {"the type: print date and time (no job: now)", [&] { v->SetVarType(TppVarType::vtPrintDateTime); }, nullptr},
        {"OnFormat",
         [&] {
             v->OnFormat = [&](QObject*, const QString&, TppDataType, const QVariant&, QString& aText) {
                 aText = QStringLiteral("call %1").arg(++formatCalls);
             };
         },
         "call 1"},
    };
    QString previous;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.change);
        s.apply();
        if (s.expected) {
            EXPECT_EQ(v->GetText(), QString::fromLatin1(s.expected));
            if (!v->OnFormat) {
                EXPECT_EQ(v->GetText(), QString::fromLatin1(s.expected)) << "read again";
            }
        } else {
            EXPECT_TRUE(showsAsNew(h, *v));
            EXPECT_TRUE(showsAsNew(h, *v)) << "read again";
        }
    }
    // OnFormat may give another text for the same value: it is asked at every read.
    EXPECT_EQ(v->GetText(), QStringLiteral("call 2"));
    EXPECT_EQ(v->GetText(), QStringLiteral("call 3"));
}

// The clock moving on is seen: a time shown to the millisecond changes between reads (the
// wait is for that change, bounded), and every text read lies between what the clock gave
// just before and just after the read.
TEST_F(KeptText, a_system_variable_showing_the_time_follows_the_clock) {
    Holder h;
    auto* v = h.add<TppSystemVariable>();
    v->SetVarType(TppVarType::vtTime);
    v->SetDisplayFormat(QStringLiteral("hh:nn:ss.zzz"));
    const auto clockText = [] { return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")); };
    const QString first = v->GetText();
    int reads = 0;
    bool ordered = true;
    const bool changed = testsupport::WaitFor([&] {
        for (int i = 0; i < 1000; ++i) {
            const QString before = clockText();
            const QString text = v->GetText();
            const QString after = clockText();
            ++reads;
            // (Midnight between the two readings is left out: the order of the texts turns.)
            if (before <= after && (text < before || text > after)) ordered = false;
            if (text != first) return true;
        }
        return false;
    });
    EXPECT_TRUE(changed) << reads << " reads showed " << first.toStdString();
    EXPECT_TRUE(ordered);
}

// A generator of system-variable states: every type of the registered enumeration, a display
// format from those the designer offers for the type's data, and the format settings; after
// each change the text is read twice and compared with a new component's. Fixed seed.
// Left out: the report generating (page numbers, the print date; the variable report's test
// reads them during a job), language modules and OnFormat (the table test above).
TEST_F(KeptText, generated_system_variable_states_read_as_a_new_component_reads_them) {
    Holder h;
    auto* v = h.add<TppSystemVariable>();
    const QStringList types = EnumTypeOf(TppVarType{}).values;
    ASSERT_EQ(types.size(), 9);
    const QStringList formats = {QString(), QStringLiteral("0.00"), QStringLiteral("#,##0"), QStringLiteral("yyyy"),
                                 QStringLiteral("dd/mm/yy hh:nn"), QStringLiteral("hh:nn:ss"), QStringLiteral("!>L"),
                                 QStringLiteral("mmmm d")};
    format::FormatSettings comma;
    comma.decimalSeparator = QLatin1Char(',');
    comma.thousandSeparator = QLatin1Char('.');
    comma.shortDateFormat = QStringLiteral("d.m.yyyy");
    comma.longMonthNames[11] = QStringLiteral("Dezember");
    std::optional<format::ScopedSettings> settings;
    std::mt19937 random(165);
    for (int step = 0; step < 400; ++step) {
        switch (random() % 3) {
        case 0: v->SetVarType(TppVarType(random() % types.size())); break;
        case 1: v->SetDisplayFormat(formats.at(int(random() % formats.size()))); break;
        default:
            if (settings) settings.reset();
            else settings.emplace(comma);
        }
        SCOPED_TRACE(QStringLiteral("step %1: %2 \"%3\"")
                         .arg(step)
                         .arg(types.at(int(v->VarType())), v->DisplayFormat())
                         .toStdString());
        ASSERT_TRUE(showsAsNew(h, *v));
        ASSERT_TRUE(showsAsNew(h, *v));
    }
}

/// A new variable given the same data type, value and display format.
QString freshText(Holder& h, const TppVariable& v) {
    auto* fresh = h.add<TppVariable>();
    switch (v.DataType()) {
    case TppDataType::dtBoolean: fresh->SetAsBoolean(v.AsBoolean()); break;
    case TppDataType::dtChar: fresh->SetAsChar(v.AsChar()); break;
    case TppDataType::dtCurrency: fresh->SetAsCurrencyTenThousandths(v.CurrencyTenThousandths()); break;
    case TppDataType::dtDate:
    case TppDataType::dtTime:
    case TppDataType::dtDateTime: fresh->SetAsDateTime(v.AsDateTime()); break;
    case TppDataType::dtDouble: fresh->SetAsDouble(v.AsDouble()); break;
    case TppDataType::dtExtended: fresh->SetAsExtended(v.AsExtended()); break;
    case TppDataType::dtInteger: fresh->SetAsInteger(v.AsInteger()); break;
    case TppDataType::dtSingle: fresh->SetAsSingle(v.AsSingle()); break;
    default: fresh->SetAsString(v.AsString()); break;
    }
    fresh->SetDataType(v.DataType());
    fresh->SetDisplayFormat(v.DisplayFormat());
    const QString text = fresh->GetText();
    delete fresh;
    return text;
}

// A generator of variable states: each data type of the registered enumeration that a
// variable accepts, values written through each typed setter and through Value (numbers,
// texts, dates, including values that differ only in sign or below a display format's
// precision), display formats and the format settings. After each change the text is read
// twice and compared with a new variable's. Fixed seed.
// Left out: the pending record of a job (the variable report's totals), OnFormat (never kept:
// asked at every read, as the integer variable test shows), design display (the user name).
TEST_F(KeptText, generated_variable_states_read_as_a_new_variable_reads_them) {
    Holder h;
    auto* v = h.add<TppVariable>();
    const QStringList dataTypes = EnumTypeOf(TppDataType{}).values;
    const int accepted = int(TppDataType::dtString) + 1;  // dtBoolean .. dtString
    ASSERT_GE(dataTypes.size(), accepted);
    const QStringList formats = {QString(),          QStringLiteral("0.00"), QStringLiteral("#,##0.###"),
                                 QStringLiteral("$#,0.00"), QStringLiteral("yyyy-mm-dd"),
                                 QStringLiteral("hh:nn:ss.zzz"), QStringLiteral("Yes;No"), QStringLiteral("!>L<ll")};
    const std::vector<double> numbers = {0.0, -0.0, 1.0, 1.0000000001, 2.5, -2.5, 1e15, 1e16, 45000.75, 45000.7500001};
    const QStringList texts = {QString(), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("abc"),
                               QStringLiteral("ABC")};
    format::FormatSettings comma;
    comma.decimalSeparator = QLatin1Char(',');
    comma.thousandSeparator = QLatin1Char('.');
    comma.currencyString = QStringLiteral("EUR");
    comma.shortDateFormat = QStringLiteral("d.m.yyyy");
    std::optional<format::ScopedSettings> settings;
    std::mt19937 random(1650);
    const auto number = [&] { return numbers.at(random() % numbers.size()); };
    for (int step = 0; step < 600; ++step) {
        switch (random() % 9) {
        case 0: v->SetDataType(TppDataType(random() % accepted)); break;
        case 1: v->SetDisplayFormat(formats.at(int(random() % formats.size()))); break;
        case 2:
            if (settings) settings.reset();
            else settings.emplace(comma);
            break;
        case 3: v->SetAsInteger(int(random() % 5) - 2); break;
        case 4: v->SetAsDouble(number()); break;
        case 5: v->SetAsExtended(number()); break;
        case 6: v->SetAsDateTime(number()); break;
        case 7: v->SetAsString(texts.at(int(random() % texts.size()))); break;
        default:
            switch (random() % 5) {
            case 0: v->SetAsCurrency(number()); break;
            case 1: v->SetAsSingle(float(number())); break;
            case 2: v->SetAsBoolean(random() % 2); break;
            case 3: v->SetAsChar(QChar(u'a' + int(random() % 2))); break;
            default:
                try {
                    v->SetValue(number());
                } catch (...) {
                    // (A number given to a Char variable, for one, fails as the conversion does.)
                }
            }
        }
        SCOPED_TRACE(QStringLiteral("step %1: %2 \"%3\"")
                         .arg(step)
                         .arg(dataTypes.at(int(v->DataType())), v->DisplayFormat())
                         .toStdString());
        const QString expected = freshText(h, *v);
        ASSERT_EQ(v->GetText(), expected);
        ASSERT_EQ(v->GetText(), expected);
    }
}

}  // namespace

// A date's kept text is given again without the clock's fine read while a coarse read shows
// the clock surely still on the kept local day, so the day's bounds must hold exactly: every
// millisecond from the first to before the next day's first falls on that local day and the
// ones just outside do not (but where the offset changes there). Drawn from a fixed seed over clocks from 1900 to 2100, in zones
// with and without summer time, with offsets of half and three quarters of an hour, one whose
// offset changes at midnight and one that skipped a day; the day an offset changes on must
// have no bounds or bounds that hold. Left out: zones not installed on the machine (skipped,
// each named) and a zone changed while a text is kept (the process's zone is read once).
TEST(LocalDayBounds, hold_every_millisecond_of_the_local_day_and_no_other) {
    const QByteArray savedZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    const auto restore = qScopeGuard([&] {
        if (hadZone) qputenv("TZ", savedZone);
        else qunsetenv("TZ");
        tzset();
    });
    const auto localDate = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date(); };
    std::mt19937_64 random(0x5eed175);
    const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu",
                           "America/Sao_Paulo", "Pacific/Apia", "Asia/Kolkata", "America/St_Johns"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QLatin1String(zone))) {
            std::printf("  zone %s not installed: skipped\n", zone);
            continue;
        }
        qputenv("TZ", zone);
        tzset();
        std::uniform_int_distribution<qint64> clocks(-2'208'988'800'000LL, 4'102'444'800'000LL);
        int bounded = 0;
        for (int i = 0; i < 400; ++i) {
            // Half the clocks near a change of the offset (found by halving between two
            // instants 200 days apart whose offsets differ), the rest anywhere.
            qint64 clock = clocks(random);
            if (i % 2) {
                qint64 a = clock, b = clock + 200LL * 86'400'000;
                const auto offset = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc(); };
                if (offset(a) != offset(b)) {
                    while (b - a > 1) {
                        const qint64 m = a + (b - a) / 2;
                        (offset(m) == offset(a) ? a : b) = m;
                    }
                    clock = b + std::uniform_int_distribution<qint64>(-86'400'000, 86'400'000)(random);
                }
            }
            SCOPED_TRACE(clock);
            qint64 from = 0, until = 0;
            if (!ppLocalDayBounds(clock, from, until)) continue;
            ++bounded;
            const QDate day = localDate(clock);
            ASSERT_LE(from, clock);
            ASSERT_LT(clock, until);
            EXPECT_EQ(localDate(from), day);
            EXPECT_EQ(localDate(until - 1), day);
            // (Just outside, the day has ended unless the offset changes there: a day the
            // clocks are put back at its end goes on past the bounds, which stay on it.)
            const auto offsetAt = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc(); };
            if (offsetAt(from - 1) == offsetAt(from)) {
                EXPECT_NE(localDate(from - 1), day);
            }
            if (offsetAt(until) == offsetAt(until - 1)) {
                EXPECT_NE(localDate(until), day);
            }
            for (int k = 0; k < 8; ++k) {
                const qint64 inside = std::uniform_int_distribution<qint64>(from, until - 1)(random);
                EXPECT_EQ(localDate(inside), day) << inside;
            }
        }
        EXPECT_GT(bounded, 0);
    }
}

// The coarse clock is never ahead of the clock a reading takes and behind it by less than its
// lag, read in a tight loop against the clock's own reads on both sides.
TEST(LocalDayBounds, the_coarse_clock_is_never_ahead_of_the_clock_read) {
    qint64 clock = 0, lag = 0;
    if (!ppCoarseClock(clock, lag)) GTEST_SKIP() << "no coarse clock on this system";
    for (int i = 0; i < 100'000; ++i) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(ppCoarseClock(clock, lag));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        ASSERT_LE(clock, after);
        ASSERT_GT(clock + lag, before);
    }
}
