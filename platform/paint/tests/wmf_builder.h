#pragma once

// Writes small Windows metafiles record by record, so that tests make the files they read.

#include <QByteArray>
#include <QRect>
#include <QtEndian>

#include <algorithm>
#include <initializer_list>

namespace paint::testing {

class WmfBuilder {
public:
    /// One record: its function, its 16-bit parameters in file order, then raw bytes.
    WmfBuilder& Record(quint16 function, std::initializer_list<int> words, const QByteArray& extra = {}) {
        QByteArray params;
        for (int w : words) put16(params, w);
        params += extra;
        if (params.size() % 2) params.append('\0');
        const quint32 size = quint32(3 + params.size() / 2);
        put32(m_records, size);
        put16(m_records, function);
        m_records += params;
        m_maxRecord = std::max(m_maxRecord, size);
        return *this;
    }
    WmfBuilder& Window(int x, int y, int w, int h) {
        Record(0x020B, {y, x});
        return Record(0x020C, {h, w});
    }
    /// A pen (style, width, colour) or a brush (style, colour, hatch), made and selected.
    /// Objects take the next slot: a builder never deletes before the end.
    WmfBuilder& Pen(int style, int width, int r, int g, int b) {
        Record(0x02FA, {style, width, 0, r | (g << 8), b});
        return Select();
    }
    WmfBuilder& Brush(int style, int r, int g, int b, int hatch = 0) {
        Record(0x02FC, {style, r | (g << 8), b, hatch});
        return Select();
    }
    /// Selects the object made last.
    WmfBuilder& Select() {
        Record(0x012D, {m_objects});
        ++m_objects;
        return *this;
    }
    WmfBuilder& DeleteAll() {
        for (int i = 0; i < m_objects; ++i) Record(0x01F0, {i});
        return *this;
    }

    /// The file: the standard header, the records and the end record, after the placeable
    /// header when `box` is given (`unitsPerInch` logical units to the inch).
    QByteArray Bytes(const QRect* box = nullptr, int unitsPerInch = 96) const {
        QByteArray records = m_records;
        put32(records, 3);
        put16(records, 0);
        QByteArray out;
        if (box) {
            QByteArray p;
            put32(p, 0x9AC6CDD7u);
            put16(p, 0);
            put16(p, box->left());
            put16(p, box->top());
            put16(p, box->right() + 1);
            put16(p, box->bottom() + 1);
            put16(p, unitsPerInch);
            put32(p, 0);
            quint16 sum = 0;
            for (int i = 0; i < 10; ++i) sum ^= qFromLittleEndian<quint16>(p.constData() + 2 * i);
            put16(p, sum);
            out += p;
        }
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        put32(out, quint32(9 + records.size() / 2));
        put16(out, std::max(m_objects, 1));
        put32(out, std::max(m_maxRecord, 3u));
        put16(out, 0);
        return out + records;
    }

    static void put16(QByteArray& b, int v) {
        char c[2];
        qToLittleEndian<quint16>(quint16(v), c);
        b.append(c, 2);
    }
    static void put32(QByteArray& b, quint32 v) {
        char c[4];
        qToLittleEndian<quint32>(v, c);
        b.append(c, 4);
    }

private:
    QByteArray m_records;
    int m_objects = 0;
    quint32 m_maxRecord = 0;
};

}  // namespace paint::testing
