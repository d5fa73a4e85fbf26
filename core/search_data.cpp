/*
 * Wires the full-text search over the branch titles, decides which searchers a search may run, and
 * feeds field text to the word engine. The constructor joins table links and cache to the master
 * searcher and hands that to the controller, whose acceptance callback leads back here. The
 * callback turns a searcher into its table's Tag and looks that up in SearchViewFlags, so the
 * flags must be filled before a search starts. Index reloads treat the branch titles here, then
 * pass the same record of reloads on to Tables for the Views.
 */
#include "core/search_data.h"

#include "core/main_data_mod.h"
#include "core/product_tables.h"
#include "core/view_tables.h"

#include "fulltext/match/rich_text_lines.h"
#include "fulltext/match/ts_accept.h"
#include "fulltext/match/ts_controller.h"
#include "fulltext/search/ts_search.h"
#include "fulltext/table/ts_table.h"
#include "fulltext/table/ts_update.h"
#include "fulltext/table/ts_text_table_link.h"
#include "fulltext/table/ts_words_table_link.h"
#include "fulltext/ts_cache.h"

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "core/log.h"
#include "platform/base/run_quietly.h"

#include <QStringList>

namespace {

// The owner deletes what is made here, so the plain pointers kept by callers need no delete. The
// order of calls becomes the order of the owner's children.
template <typename T>
T* makeChild(QObject* owner, const char* name) {
    auto* o = new T(owner);
    o->setObjectName(QLatin1String(name));
    return o;
}

}  // namespace

TSearchData::TSearchData(TMainDataMod& data, QObject* parent) : QObject(parent), m_data(data) {
    setObjectName(QStringLiteral("SearchData"));
    // The controller's searchers are this object's children in order: the master first.
    QS_Controller = makeChild<TtsController>(this, "QS_Controller");
    tsHierarchyCache = makeChild<TtsCache>(this, "tsHierarchyCache");
    tsHierarchyCache->SetAltMemMgr(true);
    tsHierarchyCache->SetMemoryLimit(8000);
    tsHierarchyTextLink = makeChild<TtsTextTableLink>(this, "tsHierarchyTextLink");
    tsHierarchyTextLink->SetTable(data.Hierarchy);
    tsHierarchyTextLink->OnMinIndex = [](QObject*) { return 0; };  // tsHierarchyTextLinkMinIndex
    tsHierarchyWordsLink = makeChild<TtsWordsTableLink>(this, "tsHierarchyWordsLink");
    tsHierarchyWordsLink->SetTable(data.HierarchyDict);
    tsHierarchyWordsLink->SetTransactions(0);
    tsSearchMaster = makeChild<TtsSearch>(this, "tsSearchMaster");
    tsSearchMaster->SetCache(tsHierarchyCache);
    tsSearchMaster->SetTextLink(tsHierarchyTextLink);
    tsSearchMaster->SetWordsLink(tsHierarchyWordsLink);
    tsSearchMaster->SetInternational(false);
    tsSearchMaster->SetTimeLimit(0);
    tsSearchMaster->SetTokens({QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
                               QStringLiteral("like"), QStringLiteral("near")});
    tsAccepter = makeChild<TtsAccept>(this, "tsAccepter");
    tsAccepter->SetAccept(true);
    tsAccepter->SetAlpha(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    tsAccepter->SetNumeric(QStringLiteral("0123456789"));
    tsAccepter->SetVowel(QStringLiteral("AEIOUY"));
    QS_Controller->SetMasterSearcher(tsSearchMaster);
    // The flags are read at each call, so refilling SearchViewFlags takes effect without setting
    // this again.
    QS_Controller->OnAcceptSearch = [this](QObject*, TtsRankSearch* searcher) {
        return QS_ControllerAcceptSearch(searcher);
    };
}

// Links added for the Views are direct children too, so this loop closes them as well. It must
// happen here because QObject deletes the children only after this body has ended.
TSearchData::~TSearchData() {
    // SearchDataDestroy: the module's links may have opened the tables they read.
    for (TtsTextDataSetLink* link : findChildren<TtsTextDataSetLink*>(Qt::FindDirectChildrenOnly)) {
        // An exception leaving a destructor would end the program, so each Close runs in a
        // RunQuietly call of its own.
        base::RunQuietly(lcCore(), "closing a search link as the search data is freed", [&] {
            link->Close();
        });
    }
    SearchViewFlags.clear();
}

// A text link of another kind fails the cast and gives -1, just as a missing searcher, link or
// table does.
int TSearchData::SearcherTag(TtsRankSearch* searcher) {
    if (!searcher) return -1;
    auto* link = qobject_cast<TtsTextDataSetLink*>(searcher->TextLink());
    if (!link || !link->Table()) return -1;
    return link->Table()->Tag();
}

bool TSearchData::QS_ControllerAcceptSearch(TtsRankSearch* searcher) const {
    const int tag = SearcherTag(searcher);
    // A table holding an edit is searched only when its records can be read from the file
    // without moving it: moving it would post someone else's edit.
    auto* link = searcher ? qobject_cast<TtsTextDataSetLink*>(searcher->TextLink()) : nullptr;
    // Tested before the Tag, so an edit can keep the branch titles out of a search too.
    if (link && link->editing() && !link->CanReadDirect()) {
        qCInfo(lcCore) << "not searched while its record is being edited:" << link->Table()->TableName();
        return false;
    }
    if (tag == core::kHierarchyTag) return true;
    // With three flags, Tag 2 reads the last one, while Tag 3 and the -1 of SearcherTag both
    // answer false.
    return tag >= 0 && size_t(tag) < SearchViewFlags.size() && SearchViewFlags[size_t(tag)];
}

void TSearchData::CustomProcessField(TtsTextDataSetLink* link, TtsEngine* engine, db::Field* field) {
    if (field->IsNull()) return;
    if (field->DataType() == db::FieldType::ftFmtMemo) {
        QStringList lines;
        RichTextFieldToLines(field, &lines);
        for (const QString& line : lines) engine->ParseString(line);
        return;
    }
    // Every other field as the link's own processing reads it: a plain memo may hold a note
    // saved as rich text too, and its control words are not words of the record.
    link->DefaultProcessField(engine, field);
}

void TSearchData::BindProcessField(TtsTextDataSetLink* link) {
    if (!link || !link->Table()) return;
    db::Table* table = link->Table();
    bool rich = false;
    if (table->Active()) {
        for (int i = 0; i < table->FieldCount(); ++i)
            if (table->Fields(i)->DataType() == db::FieldType::ftFmtMemo) rich = true;
    } else {
        // A closed table is judged by its field definitions. If reading them throws, no formatted
        // memo has been found and the link ends up without the hook.
        try {
            table->UpdateDefs();
            for (const db::FieldDef& f : table->FieldDefs())
                if (f.DataType == db::FieldType::ftFmtMemo) rich = true;
        } catch (const std::exception&) {
        }
    }
    // Both branches assign, so binding again replaces or removes an earlier hook.
    if (rich)
        link->OnProcessField = [link](QObject*, TtsEngine* engine, db::Field* field) {
            CustomProcessField(link, engine, field);
        };
    else
        link->OnProcessField = nullptr;
}

void TSearchData::ReloadSearchIndexes() {
    if (!Reloads.Current(tsHierarchyWordsLink)) {
        tsHierarchyTextLink->Reset();
        tsHierarchyWordsLink->Reset();
        tsSearchMaster->Refresh();
        // Noted last, so that an exception in the steps above leaves the index unnoted and the
        // next call repeats them.
        Reloads.Note(tsHierarchyWordsLink);
    }
    if (Tables) Tables->ReloadSearchIndexes(&Reloads);
}

void TSearchData::ResetViewSearchers() {
    if (Tables) Tables->ResetViewSearchers();
}
