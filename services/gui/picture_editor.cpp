/*
 * Lets the user load, paste, copy and save one picture in a modal dialog, and turns pictures into
 * BMP bytes. EditPicture puts the source picture into the dialog, runs it and hands back what it
 * holds after OK. Loading and pasting both end in SetPicture, which keeps the picture, its display
 * and the enabled state of the copy and save controls in step. Saving goes through
 * services::BitmapBytes, which replaces transparency by a key colour. The proposed file name and
 * the two dialog folders live in file-level variables, so the folders outlast a single dialog.
 */
#include "services/gui/picture_editor.h"

#include "core/gui/action_icons.h"

#include "platform/ui/dialog_service.h"
#include "platform/ui/gui/make.h"
#include "platform/ui/help.h"
#include "platform/ui/run_guarded.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

/// Kept for the program run: the name proposed for saving and the folders of the two file
/// dialogs (each takes the other's folder after use).
QString g_saveName = QStringLiteral("*.bmp");
// Empty until a file is first picked. LoadBtnClick sets both folders before it tries to read the
// file, SaveBtnClick after the file is written.
QString g_openFolder;
QString g_saveFolder;

const QString kUnusable = QStringLiteral(
    "Unable to open that graphics file. It may be damaged or in an unusable format (must be bitmap or icon).");

QToolButton* makeToolButton(QToolBar* bar, const char* name, const QString& icon, const QString& hint, int tag) {
    auto* b = ui::Make<QToolButton>(bar, name);
    b->setIcon(core::ThemeIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setFixedSize(29, 26);
    b->setProperty("Tag", tag);
    bar->addWidget(b);
    return b;
}

}  // namespace

namespace services {
namespace {

// Alpha 127 is see-through, 128 is kept. Both passes of keyedBitmap must use this same test, or a
// pixel could be left out of the used colours and yet be written with its own.
bool seeThrough(QRgb pixel) { return qAlpha(pixel) < 128; }

/// The picture without its alpha channel, its see-through part in one key colour (see
/// BitmapBytes).
QImage keyedBitmap(const QImage& picture) {
    // No alpha means nothing to key, so the colours are taken over as they are.
    if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);  // colours not premultiplied
    QSet<QRgb> used;
    bool any = false;
    // First pass: collects the colours of the kept pixels, made opaque so that they compare equal
    // to a candidate key, and notes whether a key is needed.
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (seeThrough(line[x])) any = true;
            else used.insert(line[x] | 0xFF000000u);
        }
    }
    QRgb key = 0;
    if (any) {
        // Scan lines run from the top, so the bottom-left pixel is at x 0 and y height - 1.
        const QRgb corner = argb.pixel(0, argb.height() - 1);
        if (seeThrough(corner)) {
            // Magenta first (the usual key of icon bitmaps), then the next colour nobody uses.
            key = qRgb(255, 0, 255);
            while (used.contains(key)) key = 0xFF000000u | ((key + 0x010203u) & 0xFFFFFFu);
        } else {
            // A reader takes the key from this corner, so the see-through pixels must get the
            // corner's colour; another key would show up as a visible colour.
            key = corner | 0xFF000000u;
        }
    }
    QImage out(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) to[x] = seeThrough(from[x]) ? key : (from[x] | 0xFF000000u);
    }
    return out;
}

}  // namespace

// A null picture gives an empty array. The buffer writes straight into `bytes`, which therefore
// has to outlive it.
QByteArray BitmapBytes(const QImage& picture) {
    QByteArray bytes;
    if (picture.isNull()) return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    keyedBitmap(picture).save(&buffer, "BMP");
    return bytes;
}
}  // namespace services

// Builds the controls first, then the layouts and connections. updateButtons comes last because it
// uses the copy and save buttons and looks up entries in PU_Edit.
TLoadGraphic::TLoadGraphic(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoadGraphic"));
    setWindowTitle(QStringLiteral("Graphic Loader"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(9);
    setFont(arial);

    ToolBar = ui::Make<QToolBar>(this, "ToolBar");
    ToolBar->setIconSize(QSize(16, 16));
    LoadBtn = makeToolButton(ToolBar, "LoadBtn", QStringLiteral("document-open"), QStringLiteral("Load from file"), 150003);
    SaveBtn = makeToolButton(ToolBar, "SaveBtn", QStringLiteral("document-save"), QStringLiteral("Save to file"), 150004);
    ToolBar->addSeparator();
    CopyBtn = makeToolButton(ToolBar, "CopyBtn", QStringLiteral("edit-copy"), QStringLiteral("Copy image to clipboard"), 150005);
    PasteBtn = makeToolButton(ToolBar, "PasteBtn", QStringLiteral("edit-paste"), QStringLiteral("Paste image from clipboard"), 150006);
    QAction* extractSeparator = ToolBar->addSeparator();
    ExtractBtn = makeToolButton(ToolBar, "ExtractBtn", QStringLiteral("edit-find"), QStringLiteral("Extract"), 150007);
    extractSeparator->setVisible(false);
    // A tool bar shows or hides its widgets through the actions that hold them, so the action is
    // hidden here and not the button.
    for (QAction* a : ToolBar->actions())
        if (ToolBar->widgetForAction(a) == ExtractBtn) a->setVisible(false);

    ImagePanel = ui::Make<QFrame>(this, "ImagePanel");
    ImagePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ImagePanel->setLineWidth(3);
    Image = ui::Make<QLabel>(ImagePanel, "Image");
    Image->setAlignment(Qt::AlignCenter);
    Image->setProperty("Tag", 150008);
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    StatusBar = ui::Make<QStatusBar>(this, "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    StatusBar->setProperty("HelpContext", 150009);
    OKBtn = ui::Make<QPushButton>(this, "OKBtn", QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->setProperty("HelpContext", 150001);
    CancelBtn = ui::Make<QPushButton>(this, "CancelBtn", QStringLiteral("Cancel"));
    CancelBtn->setProperty("HelpContext", 150002);
    HelpBtn = ui::Make<QPushButton>(this, "HelpBtn", QStringLiteral("&Help"));
    HelpBtn->setProperty("HelpContext", 150000);

    OpenPictureDlg.caption = QStringLiteral("Open graphic...");
    OpenPictureDlg.filter = QStringLiteral("All (*.bmp *.ico);;Bitmaps (*.bmp);;Icons (*.ico)");
    SavePictureDlg.caption = QStringLiteral("Save graphic as...");
    SavePictureDlg.filter = QStringLiteral("Bitmap files (bmp) (*.bmp)");
    SavePictureDlg.defaultSuffix = QStringLiteral("bmp");

    PU_Edit = ui::Make<QMenu>(this, "PU_Edit");
    // The object name matters: updateButtons finds the copy and save entries by it.
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = PU_Edit->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QAction* puCopy = item("PU_Copy", QStringLiteral("&Copy"));
    QAction* puPaste = item("PU_Paste", QStringLiteral("&Paste"));
    PU_Edit->addSeparator();
    QAction* puLoad = item("PU_Load", QStringLiteral("&Load from file..."));
    QAction* puSave = item("PU_Save", QStringLiteral("&Save to file..."));
    PU_Edit->addSeparator();
    QAction* puExtract = item("PU_Extract", QStringLiteral("&Extract..."));
    puExtract->setVisible(false);
    QAction* puWhatsThis = item("PU_WhatsThis", QStringLiteral("&What's this?"));

    // ---- layouts ----
    auto* panelLayout = new QVBoxLayout(ImagePanel);
    panelLayout->addWidget(Image);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(ToolBar);
    layout->addWidget(ImagePanel, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);
    resize(309, 245);

    // ---- connections ----
    auto guarded = [this](void (TLoadGraphic::*handler)()) {
        return [this, handler] { ui::RunGuarded(this, [&] { (this->*handler)(); }); };
    };
    connect(LoadBtn, &QToolButton::clicked, this, guarded(&TLoadGraphic::LoadBtnClick));
    connect(SaveBtn, &QToolButton::clicked, this, guarded(&TLoadGraphic::SaveBtnClick));
    connect(CopyBtn, &QToolButton::clicked, this, guarded(&TLoadGraphic::CopyBtnClick));
    connect(PasteBtn, &QToolButton::clicked, this, guarded(&TLoadGraphic::PasteBtnClick));
    connect(puLoad, &QAction::triggered, this, guarded(&TLoadGraphic::LoadBtnClick));
    connect(puSave, &QAction::triggered, this, guarded(&TLoadGraphic::SaveBtnClick));
    connect(puCopy, &QAction::triggered, this, guarded(&TLoadGraphic::CopyBtnClick));
    connect(puPaste, &QAction::triggered, this, guarded(&TLoadGraphic::PasteBtnClick));
    connect(puWhatsThis, &QAction::triggered, this, [this] {
        QWidget* on = PU_Edit->property("PopupOn").value<QWidget*>();
        // A property that was not set reads as 0, so the larger value is the one present. Image
        // has a Tag but no HelpContext here, which gives max(0, 150008) = 150008.
        const int context = on ? qMax(on->property("HelpContext").toInt(), on->property("Tag").toInt()) : 0;
        ui::HelpService::ShowContext(context);
    });
    connect(Image, &QLabel::customContextMenuRequested, this, [this](const QPoint& at) {
        // Set before the menu opens: popup() returns at once, and "What's this?" reads the
        // property later to learn which widget was clicked.
        PU_Edit->setProperty("PopupOn", QVariant::fromValue<QWidget*>(Image));
        PU_Edit->popup(Image->mapToGlobal(at));
    });
    connect(OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(HelpBtn, &QPushButton::clicked, this, [] { ui::HelpService::ShowContext(150000); });
    updateButtons();
}

// The one place where m_picture changes, so the label and the buttons cannot fall behind it. A
// null picture clears the label.
void TLoadGraphic::SetPicture(const QImage& picture) {
    m_picture = picture;
    Image->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
    updateButtons();
}

// Shown without a timeout, so the text stays until another message replaces it.
void TLoadGraphic::SetStatus(const QString& text) { StatusBar->showMessage(text); }

void TLoadGraphic::updateButtons() {
    const bool has = !m_picture.isNull();
    CopyBtn->setEnabled(has);
    SaveBtn->setEnabled(has);
    if (QAction* a = PU_Edit->findChild<QAction*>(QStringLiteral("PU_Copy"))) a->setEnabled(has);
    if (QAction* a = PU_Edit->findChild<QAction*>(QStringLiteral("PU_Save"))) a->setEnabled(has);
}

// The suffix decides which files are tried; any other leaves `loaded` null and ends in the
// message. On failure the picture and status shown before stay.
bool TLoadGraphic::LoadFromFile(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    QImage loaded;
    if (ext == QLatin1String("BMP") || ext == QLatin1String("ICO")) {
        QImageReader reader(fileName, ext == QLatin1String("ICO") ? "ico" : "bmp");
        // A picture larger than this is no icon or template picture, and may be a trap.
        const QSize size = reader.size();
        // The size is asked for before the pixels are decoded. The limit is on the area,
        // 16,777,216 pixels: 8192 x 2048 passes, 5000 x 4000 does not. The qint64 keeps the
        // product from overflowing int. An unknown size is refused as well.
        if (size.isValid() && qint64(size.width()) * size.height() <= 4096LL * 4096LL) loaded = reader.read();
        if (!loaded.isNull() && ext == QLatin1String("ICO")) {
            // Icons are laid on the button colour because the result carries no alpha. The icon is
            // drawn unscaled from the top left: a 16 x 16 one leaves the rest in the background
            // colour, and of a 48 x 48 one the top-left 32 x 32 is kept.
            QImage bitmap(32, 32, QImage::Format_RGB32);
            bitmap.fill(QApplication::palette().color(QPalette::Button));
            QPainter p(&bitmap);
            p.drawImage(QPoint(0, 0), loaded);
            p.end();
            loaded = bitmap;
        }
    }
    if (loaded.isNull()) {
        ui::Message(kUnusable, ui::MessageKind::Error, ui::Button::Ok, 10037);
        updateButtons();
        return false;
    }
    // An icon is stretched together with its 32 x 32 background: at a target of 64 x 64, a 16 x 16
    // icon covers 32 x 32.
    if (TargetHeight != 0 && TargetWidth != 0)
        loaded = loaded.scaled(TargetWidth, TargetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // RGB32 has no alpha channel, so BitmapBytes later writes a loaded picture without choosing a
    // key colour.
    SetPicture(loaded.convertToFormat(QImage::Format_RGB32));
    SetStatus(fileName);
    return true;
}

void TLoadGraphic::LoadBtnClick() {
    OpenPictureDlg.folder = g_openFolder;
    const std::optional<QString> file = ui::ChooseFileToOpen(OpenPictureDlg);
    if (!file || file->isEmpty()) return;
    g_openFolder = QFileInfo(*file).absolutePath();
    g_saveFolder = g_openFolder;
    // The result can be ignored: LoadFromFile has already shown its message on failure.
    LoadFromFile(*file);
}

void TLoadGraphic::SaveBtnClick() {
    if (m_picture.isNull()) return;
    SavePictureDlg.folder = g_saveFolder;
    SavePictureDlg.fileName = g_saveName;
    const std::optional<QString> file = ui::ChooseFileToSave(SavePictureDlg);
    if (!file || file->isEmpty()) return;
    QFile out(*file);
    // The checks stop at the first step that fails, so errorString() describes that one. QFile
    // buffers its writes, so a full disk may show up only at flush().
    if (!out.open(QIODevice::WriteOnly) || out.write(services::BitmapBytes(m_picture)) < 0 || !out.flush()) {
        ui::Message(QStringLiteral("Unable to save the picture to %1: %2").arg(*file, out.errorString()),
                    ui::MessageKind::Error, ui::Button::Ok);
        return;
    }
    g_openFolder = QFileInfo(*file).absolutePath();
    g_saveFolder = g_openFolder;
    SetStatus(*file);
}

void TLoadGraphic::CopyBtnClick() {
    if (!m_picture.isNull()) QApplication::clipboard()->setImage(m_picture);
}

// A clipboard without an image shows the message and leaves the current picture in place.
void TLoadGraphic::PasteBtnClick() {
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const QImage pasted = mime && mime->hasImage() ? QApplication::clipboard()->image() : QImage();
    if (pasted.isNull()) {
        ui::Message(QStringLiteral("The object on the Clipboard is not a graphic of the required type (bitmap)."),
                    ui::MessageKind::Error, ui::Button::Ok, 10038);
        updateButtons();
        return;
    }
    SetPicture(pasted.convertToFormat(QImage::Format_RGB32));
    SetStatus(QStringLiteral("Image from clipboard"));
}

// Mind the order of the last two arguments: height comes before width.
bool EditPicture(const QString& Caption, const QImage& Source, QImage& Result, int Height, int Width) {
    Result = Source;
    auto dialog = std::make_unique<TLoadGraphic>();
    dialog->SetPicture(Source);
    dialog->SetStatus(Caption);
    // Set before the dialog runs, since SaveBtnClick proposes it: the caption "Tree" gives
    // "Tree.bmp", an empty caption "*.bmp".
    g_saveName = Caption.isEmpty() ? QStringLiteral("*.bmp") : Caption + QStringLiteral(".bmp");
    // LoadFromFile reads the target size, SetPicture does not, so `Source` itself is shown and
    // returned at its own size.
    dialog->TargetHeight = Height;
    dialog->TargetWidth = Width;
    // OK without a picture counts as a cancel, and `Result` stays the copy of `Source`.
    if (ui::ExecModal(*dialog) != QDialog::Accepted || dialog->Picture().isNull()) return false;
    Result = dialog->Picture();
    return true;
}
