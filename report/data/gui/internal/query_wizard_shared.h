#pragma once

// What the query wizard's dialog (query_wizard.cpp) and its seven steps (query_wizard_steps.cpp)
// share: message texts, list entries, pictures, the two list painters and control makers.

#include "report/data/gui/data_gui_texts.h"
#include "report/data/gui/join_dialogs.h"
#include "report/data/gui/query_wizard_pictures.h"
#include "report/model/report_utils.h"
#include "report/model/text_layout.h"
#include "report/output/wizard.h"
#include "report/page/class_library.h"
#include "report/page/resource_manager.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/run_guarded.h"
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

#ifndef DOSSARA_ICON_THEME
#define DOSSARA_ICON_THEME "/usr/share/icons/Adwaita"
#endif

namespace querywizard {

inline QString text(int aNumber) { return ppGetMessageText(aNumber); }

inline QObject* entryOf(const QListWidgetItem* aLine) { return aLine ? aLine->data(Qt::UserRole).value<QObject*>() : nullptr; }

/// A glyph of the icon theme by name; the program's own picture of that resource name when the
/// theme has none.
inline QIcon glyph(const char* aThemeName, const char* aResource) {
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        for (const char* context : {"legacy", "actions"}) {
            const QString path = QStringLiteral(DOSSARA_ICON_THEME "/%1x%1/%2/%3.png")
                                     .arg(size)
                                     .arg(QLatin1String(context), QLatin1String(aThemeName));
            if (QFileInfo::exists(path)) {
                icon.addFile(path, QSize(size, size));
                break;
            }
        }
    return icon.isNull() ? QIcon(QPixmap::fromImage(ppLoadBitmap(QString::fromLatin1(aResource)))) : icon;
}

/// A refusal of the wizard: an error box with its caption and OK.
inline void refuse(const QString& aText) {
    ppMessageDlg(text(811), aText, ui::MessageKind::Error, ui::Buttons{ui::Button::Ok});
}

/// The picture of a class drawn into a new bitmap.
template <class B>
QImage drawn() {
    QImage image;
    ppDrawMetaBitmap([] { return std::make_unique<B>(); }, &image);
    return image;
}

/// The picture with its background colour (the bottom left pixel) made transparent.
inline QPixmap transparent(const QImage& aImage) {
    if (aImage.isNull()) return {};
    QImage image = aImage.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, image.height() - 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(image);
}

/// The tables list: a table that cannot be joined to the selection is written in the
/// button-face colour.
class JoinableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override {
        QStyleOptionViewItem option(aOption);
        auto* table = qobject_cast<TdaTable*>(aIndex.data(Qt::UserRole).value<QObject*>());
        if (table && !table->Joinable()) {
            const QColor face = option.palette.color(QPalette::Button);
            option.palette.setColor(QPalette::Text, face);
            option.palette.setColor(QPalette::HighlightedText, face);
        }
        QStyledItemDelegate::paint(aPainter, option, aIndex);
    }
};

/// The criteria list: each line indented by 20 pixels per level plus 2, in the highlight
/// colours when selected, with a focus rectangle.
class CriteriaDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override {
        const bool selected = aOption.state & QStyle::State_Selected;
        const QPalette& palette = aOption.palette;
        aPainter->fillRect(aOption.rect, palette.color(selected ? QPalette::Highlight : QPalette::Base));
        auto* criteria = qobject_cast<TdaCriteria*>(aIndex.data(Qt::UserRole).value<QObject*>());
        const int indent = 20 * (criteria ? criteria->Level() : 0) + 2;
        aPainter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        aPainter->drawText(aOption.rect.adjusted(indent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           aIndex.data(Qt::DisplayRole).toString());
        if (aOption.state & QStyle::State_HasFocus) {
            aPainter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
            aPainter->drawRect(aOption.rect.adjusted(0, 0, -1, -1));
        }
    }
};

inline QPushButton* button(QWidget* aParent, const char* aName, int x, int y, int w, int h) {
    auto* b = ui::Make<QPushButton>(aParent, aName);
    b->setGeometry(x, y, w, h);
    return b;
}

inline QLabel* label(QWidget* aParent, const char* aName, int x, int y, const QString& aText) {
    auto* l = ui::Make<QLabel>(aParent, aName);
    l->setText(aText);
    l->move(x, y);
    l->adjustSize();
    return l;
}

}  // namespace querywizard
