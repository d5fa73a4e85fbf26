/*
 * Stores the positions of a form's bars and puts them back. The two cores in the namespace walk
 * the form's bars and reach storage only through reader and writer callbacks; the two global
 * functions bind those callbacks to an ini document. A save overlays the document already on disk
 * and writes it out on leaving, even after an exception. A load holds back the layout of the
 * docks, moves the bars, then lets each dock lay out.
 */
#include "report/designer/docking/tool_window_positions.h"

#include "report/designer/docking/dock_skiffrow.h"
#include "report/designer/docking/errors.h"
#include "report/designer/docking/internal/form_bars.h"

#include "platform/base/scope_exit.h"
#include "platform/settings/ini_document.h"

#include <QDir>
#include <QMainWindow>

namespace skiffrow {

void SaveToolWindowPositions(QMainWindow* form, const PositionWriter& writer) {
    for (TppCustomToolWindowSkiffrow* bar : FormBars::Of(form)->Bars()) {
        const QString section = bar->Name();
        if (section.isEmpty()) continue;
        // A bar without a dock keeps the "+". A dock that allows dragging replaces it with its
        // name, and one that does not replaces it with empty text.
        QString dockedTo = QStringLiteral("+");
        if (TppDockSkiffrow* dock = bar->DockedTo()) {
            if (dock->AllowDrag()) {
                // This check comes before the first write for the bar, so a failing bar adds no
                // half-filled section.
                if (dock->Name().isEmpty())
                    throw EToolWindowPositionError(
                        QStringLiteral("Cannot save tool window's position because DockedTo's Name property not set"));
                dockedTo = dock->Name();
            } else {
                dockedTo.clear();
            }
        }
        writer.WriteInteger(section, QStringLiteral("Rev"), 2);
        writer.WriteInteger(section, QStringLiteral("Visible"), bar->Visible() ? 1 : 0);
        writer.WriteString(section, QStringLiteral("DockedTo"), dockedTo);
        writer.WriteInteger(section, QStringLiteral("DockRow"), bar->DockRow());
        writer.WriteInteger(section, QStringLiteral("DockPos"), bar->DockPos());
        writer.WriteInteger(section, QStringLiteral("FloatLeft"), bar->FloatLeft());
        writer.WriteInteger(section, QStringLiteral("FloatTop"), bar->FloatTop());
        // The keys that depend on the kind of bar come last, after the common ones.
        bar->WritePositionData(writer, section);
    }
}

void LoadToolWindowPositions(QMainWindow* form, const PositionReader& reader) {
    FormBars* bars = FormBars::Of(form);
    const QList<TppDockSkiffrow*> docks = bars->Docks();
    // Moving several bars would otherwise lay out the docks again and again. Each call here is
    // paired with an EndArrange below.
    for (TppDockSkiffrow* dock : docks) dock->BeginArrange();
    try {
        const QList<TppCustomToolWindowSkiffrow*> all = bars->Bars();
        for (TppCustomToolWindowSkiffrow* bar : all) {
            const QString section = bar->Name();
            if (section.isEmpty() || !bars->Contains(bar)) continue;
            // A missing section reads as 0 and is skipped by the same test as a foreign revision.
            if (reader.ReadInteger(section, QStringLiteral("Rev"), 0) != 2) continue;
            // Visible is applied before the dock is looked up, so it takes effect even when the
            // stored dock no longer exists.
            bar->SetVisible(reader.ReadInteger(section, QStringLiteral("Visible"), bar->Visible() ? 1 : 0) != 0);
            const QString dockedTo = reader.ReadString(section, QStringLiteral("DockedTo"), QString());
            if (dockedTo.isEmpty()) continue;
            TppDockSkiffrow* target = nullptr;
            if (dockedTo != QLatin1String("+")) {
                // The search does not stop at a match, so of two docks with the same name the
                // later one is taken.
                for (TppDockSkiffrow* dock : docks)
                    if (dock->Name() == dockedTo) target = dock;
                if (!target || !target->AllowDrag()) continue;
            }
            // Row, position and size are put in place before SetDockedTo, so that docking already
            // finds the restored values.
            bar->SetDockRowQuietly(reader.ReadInteger(section, QStringLiteral("DockRow"), bar->DockRow()));
            bar->SetDockPosQuietly(reader.ReadInteger(section, QStringLiteral("DockPos"), bar->DockPos()));
            bar->SetFloatLeft(reader.ReadInteger(section, QStringLiteral("FloatLeft"), 0));
            bar->SetFloatTop(reader.ReadInteger(section, QStringLiteral("FloatTop"), 0));
            bar->ReadPositionData(reader, section);
            if (target && bar->DockedTo() == target) bar->Rearrange();
            bar->SetDockedTo(target);
            // Stored coordinates may come from another screen arrangement; a bar saved at -5000,
            // 9000 is brought back into the work area.
            if (!target) bar->KeepOnScreen(true);
        }
    } catch (const std::exception&) {
        // A failing bar ends the restore; the bars not reached keep their places.
    }
    // This runs after a caught exception as well, so no dock stays with its layout held back.
    for (TppDockSkiffrow* dock : docks) {
        dock->EndArrange();
        dock->LayoutBars();
    }
}

}  // namespace skiffrow

namespace {
// Only a forward slash marks a path: "Marlisk.ini" goes to the settings folder, "data/Marlisk.ini"
// is used unchanged.
QString iniPath(const QString& fileName) {
    if (fileName.contains(QLatin1Char('/'))) return fileName;
    return QDir(settings::ConfigRoot()).filePath(fileName);
}
}  // namespace

void ppSaveToolWindowPositions(QMainWindow* form, const QString& iniFileName) {
    const QString path = iniPath(iniFileName);
    // Starting from the existing file keeps sections of bars this form does not have. The document
    // and path are declared before the guard and so are still alive when it writes.
    settings::IniDocument doc = settings::IniDocument::Load(path);
    skiffrow::PositionWriter writer{
        [&doc](const QString& s, const QString& k, int v) { doc.SetValue(s, k, QString::number(v)); },
        [&doc](const QString& s, const QString& k, const QString& v) { doc.SetValue(s, k, v); }};
    // What was gathered is written, also when gathering stopped part way.
    base::ScopeExit save([&] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        doc.Save(path);
    });
    skiffrow::SaveToolWindowPositions(form, writer);
}

void ppLoadToolWindowPositions(QMainWindow* form, const QString& iniFileName) {
    const settings::IniDocument doc = settings::IniDocument::Load(iniPath(iniFileName));
    skiffrow::PositionReader reader{
        [&doc](const QString& s, const QString& k, int def) {
            bool ok = false;
            // Text that is not a whole number counts as missing: "Rev=x" yields the default 0 and
            // the section is ignored, while " 12 " is trimmed and gives 12.
            const int v = doc.Value(s, k).value_or(QString()).trimmed().toInt(&ok);
            return ok ? v : def;
        },
        [&doc](const QString& s, const QString& k, const QString& def) { return doc.Value(s, k).value_or(def); }};
    skiffrow::LoadToolWindowPositions(form, reader);
}
