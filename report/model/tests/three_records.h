#pragma once

// Three records of one field (Name: "Record 1" .. "Record 3"), walked by the engine: the
// smallest data a report's detail band can traverse, for tests of layout and work bounds.

#include "report/model/data_pipeline.h"
#include "report/model/record_traversal.h"

#include <QString>
#include <QVariant>

#include <algorithm>

namespace reporttest {

class ThreeRecords : public TppDataPipeline, public report::RecordTraversal {
public:
    explicit ThreeRecords(TComponent* aOwner) : TppDataPipeline(aOwner) {}
    bool GetActive() const override { return true; }
    TppDataType GetFieldDataType(const QString& f) const override {
        return f == QLatin1String("Name") ? TppDataType::dtString : TppDataType::dtNotKnown;
    }
    QVariant GetFieldValue(const QString& f) const override {
        if (f != QLatin1String("Name") || m_index >= 3) return {};
        return QStringLiteral("Record %1").arg(m_index + 1);
    }
    void OpenTraversal() override { m_index = 0; }
    void CloseTraversal() override {}
    bool AtEnd() const override { return m_index >= 3; }
    void First() override { m_index = 0; }
    void Next() override { m_index = std::min(m_index + 1, 3); }
    void Prior() override { m_index = std::max(m_index - 1, 0); }
    int Bookmark() const override { return m_index; }
    using TppDataPipeline::GotoBookmark;
    void GotoBookmark(int b) override { m_index = b; }

private:
    int m_index = 0;
};

}  // namespace reporttest
