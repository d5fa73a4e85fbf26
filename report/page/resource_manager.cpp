/*
 * Looks up numbered texts, first in the loaded language modules and then in the program's own
 * message table. A read by number goes through a per-thread store, which asks the manager only
 * when the text is new to the thread or the texts' generation has moved. Whatever changes the
 * modules' texts must therefore also raise g_moduleGeneration, or threads go on answering with old
 * texts. MessageText adds the last step, turning named placeholders into "%s" and filling them in.
 */
#include "report/page/resource_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <memory>

namespace {

constexpr qint64 kMaxModuleBytes = 16 * 1024 * 1024;
constexpr int kMaxTextLength = 1023;

// Holding the manager through a pointer lets ppFreeResourceManager empty it and a later
// ppGetResourceManager build a new one.
std::unique_ptr<TppResourceManager>& instance() {
    static std::unique_ptr<TppResourceManager> manager;
    return manager;
}

// Works in one pass from the left, so an escaped backslash followed by "n" yields a backslash and
// an "n", not a line feed. An unknown escape keeps both characters, and a lone backslash at the
// end is kept.
QString unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[++i];
        if (n == QLatin1Char('r')) out += QLatin1Char('\r');
        else if (n == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (n == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (n == QLatin1Char('\\')) out += QLatin1Char('\\');
        else out += QLatin1Char('\\') + QString(n);
    }
    return out;
}

// Text placeholders, in the order they are replaced.
constexpr std::array<const char*, 15> kPlaceholders = {
    "<page>", "<pagecount>", "<documentname>", "<printername>", "<columnno>", "<filename>", "<minbarwidth>",
    "<maxbarwidth>", "<character>", "<identifier>", "<name>", "<count>", "<message>", "<length>", "<no>",
};

}  // namespace

// With no application object the folder list starts empty, and no module file is found until
// SetSearchFolders is called.
TppResourceManager::TppResourceManager() {
    if (QCoreApplication::instance()) m_searchFolders << QCoreApplication::applicationDirPath();
}

QStringList TppResourceManager::Modules() const {
    QStringList names;
    for (const Module& m : m_modules) names << m.name;
    return names;
}

QString TppResourceManager::GetString(int aIdent) const {
    if (m_loadedCount > 0) {
        for (const Module& m : m_modules) {
            if (!m.texts) continue;
            // An entry missing from a module and one with an empty text look the same here; both
            // pass the search on to the next module.
            const QString text = m.texts->value(aIdent);
            if (!text.isEmpty()) return text;
        }
    }
    return base::MessageText(aIdent).left(kMaxTextLength);
}

// The name stays registered even when its file can't be read, so a later SetLanguage tries it
// again. Registering a known name does not reread its file.
void TppResourceManager::RegisterModule(const QString& aName) {
    for (const Module& m : m_modules)
        if (m.name.compare(aName, Qt::CaseInsensitive) == 0) return;
    m_modules.push_back({aName, std::nullopt});
    load(m_modules.back());
    ++report::detail::g_moduleGeneration;
}

void TppResourceManager::UnRegisterModule(const QString& aName) {
    for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
        if (it->name.compare(aName, Qt::CaseInsensitive) != 0) continue;
        // m_loadedCount must equal the number of modules that have texts, so one that was never
        // loaded is not subtracted.
        if (it->texts) --m_loadedCount;
        m_modules.erase(it);
        ++report::detail::g_moduleGeneration;
        return;
    }
}

// The new language is set first because load builds the file names from m_language. A refusal
// restores only the language: the old texts are already dropped, so GetString answers from the
// program's table. With no module registered, any language but lgDefault is refused.
bool TppResourceManager::SetLanguage(TppLanguageType aLanguage) {
    const TppLanguageType previous = m_language;
    m_language = aLanguage;
    for (Module& m : m_modules) m.texts.reset();
    m_loadedCount = 0;
    for (Module& m : m_modules) load(m);
    ++report::detail::g_moduleGeneration;
    if (aLanguage != TppLanguageType::lgDefault && m_loadedCount == 0) {
        m_language = previous;
        return false;
    }
    return true;
}

// Expects a module without texts, since a loaded one would be counted twice. Module "tsPrint" in
// lgFrench reads "tsPrint.fra".
void TppResourceManager::load(Module& module) {
    module.texts = readModule(module.name + QLatin1Char('.') + ppGetLanguageExtension(m_language));
    if (module.texts) ++m_loadedCount;
}

// The first folder that has the file decides: if that file is too large or won't open, later
// folders are not tried. A readable file without a valid entry still gives an empty table and
// counts as loaded.
std::optional<QHash<int, QString>> TppResourceManager::readModule(const QString& fileName) const {
    for (const QString& folder : m_searchFolders) {
        QDir dir(folder);
        QString path = dir.filePath(fileName);
        if (!QFileInfo::exists(path)) {
            // Windows file names ignore case; find the file however it is spelled.
            const QStringList matches = dir.entryList({fileName}, QDir::Files | QDir::CaseSensitive);
            const QStringList any = matches.isEmpty() ? dir.entryList(QDir::Files) : matches;
            path.clear();
            // If several spellings differ only in case, the last one listed is taken.
            for (const QString& entry : any)
                if (entry.compare(fileName, Qt::CaseInsensitive) == 0) path = dir.filePath(entry);
            if (path.isEmpty()) continue;
        }
        QFile file(path);
        if (file.size() > kMaxModuleBytes || !file.open(QIODevice::ReadOnly)) return std::nullopt;
        QHash<int, QString> texts;
        const QString content = QString::fromUtf8(file.readAll());
        for (QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
            // Only the first "=" separates, so "43018=a=b" gives the text "a=b". A line starting
            // with "=" has no number and is skipped.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0) continue;
            bool ok = false;
            const int ident = line.left(eq).trimmed().toInt(&ok);
            if (!ok) continue;
            // Escapes are resolved before the cut, so the limit counts final characters and can't
            // split an escape. A repeated number replaces the earlier text.
            texts.insert(ident, unescape(line.mid(eq + 1)).left(kMaxTextLength));
        }
        return texts;
    }
    return std::nullopt;
}

TppResourceManager& ppGetResourceManager() {
    auto& manager = instance();
    if (!manager) manager = std::make_unique<TppResourceManager>();
    return *manager;
}

// References from ppGetResourceManager dangle after this. Raising the generation makes each thread
// reread its kept texts.
void ppFreeResourceManager() {
    instance().reset();
    ++report::detail::g_moduleGeneration;
}

const QString& ppMessageTextHeld(int N) {
    // Each thread keeps the texts it has read, each with the texts' generation it was read
    // in (plus one: 0 is "not read"); a text is read again once the generation has moved.
    // The generation is taken before the text, so a text declared meanwhile is read again.
    constexpr int kKeptTexts = 8192;
    struct Kept {
        std::vector<QString> texts;
        std::vector<quint64> generations;
        QString outside;  ///< the last text of a number outside the kept ones
    };
    thread_local Kept kept;
    // Numbers outside 0 to 8191 are read afresh each time into a single slot, which keeps odd
    // numbers from growing the vectors.
    if (N < 0 || N >= kKeptTexts) {
        kept.outside = ppGetResourceManager().GetString(report::kTextBase + N);
        return kept.outside;
    }
    const quint64 generation = ppMessageTextsGeneration() + 1;
    if (size_t(N) < kept.generations.size() && kept.generations[size_t(N)] == generation) return kept.texts[size_t(N)];
    QString text = ppGetResourceManager().GetString(report::kTextBase + N);
    // Both vectors grow together; a first read of text 18 makes 19 slots. Slots skipped over hold
    // generation 0, which never matches. Growth may move the strings, which ends earlier
    // references.
    if (size_t(N) >= kept.generations.size()) {
        kept.generations.resize(size_t(N) + 1, 0);
        kept.texts.resize(size_t(N) + 1);
    }
    kept.texts[size_t(N)] = std::move(text);
    kept.generations[size_t(N)] = generation;
    return kept.texts[size_t(N)];
}

QString ppGetMessageText(int N) { return ppMessageTextHeld(N); }

// The closing bracket is part of each name, so "<page>" can't match inside "<pagecount>". Text 18
// has no placeholder and comes back unchanged.
QString ppMessageToFormat(const QString& aText) {
    QString text = aText;
    for (const char* placeholder : kPlaceholders) text.replace(QLatin1String(placeholder), QLatin1String("%s"));
    return text;
}

// Indexed by ordinal, so the array must follow the order of TppLanguageType: lgFrench is 4 and
// gives "fra". A value outside the list gives an empty string.
QString ppGetLanguageExtension(TppLanguageType aLanguage) {
    static const char* const extensions[] = {"dft", "dan", "nld", "eng", "fra", "deu", "ita",
                                             "ptb", "ptg", "esp", "esm", "sve", "nor", "cst"};
    const int i = static_cast<int>(aLanguage);
    return i >= 0 && i < int(std::size(extensions)) ? QString::fromLatin1(extensions[i]) : QString();
}

namespace report {

void DeclareTexts(std::initializer_list<base::MessageDef> texts) {
    for (const base::MessageDef& t : texts) base::DeclareMessage(kTextBase + t.number, QString::fromUtf8(t.text));
}

// Without arguments the placeholders stay in the text as written.
QString MessageText(int N, const QStringList& args) {
    const QString text = ppGetMessageText(N);
    if (args.isEmpty()) return text;
    return base::FormatText(ppMessageToFormat(text), args);
}

}  // namespace report
