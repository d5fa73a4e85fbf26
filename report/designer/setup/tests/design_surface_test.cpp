// The design surface as the report programs' start-up assembles it: every component kind
// drawn as it prints (an image's picture, a shape, a line's strokes, a memo's lines), a
// picture chosen with Picture... kept with the report, and File > New asking before a wizard
// replaces a changed report.

#include "assembled_fixture.h"

#include "report/designer/gui/new_items_dialog.h"
#include "report/designer/gui/report_wizard_dialog.h"
#include "report/model/band.h"
#include "report/model/graphic_components.h"
#include "report/model/image_components.h"
#include "report/model/memo.h"
#include "report/model/region.h"
#include "report/model/subreport.h"
#include "report/model/report_template.h"
#include "report/model/text_components.h"
#include "report/page/report_font.h"

#include "platform/paint/color.h"

#include "testsupport/widget_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "test_paths.h"

namespace assembled {
namespace {

using testsupport::DialogAnswerer;

// Shared base of the design surface tests. It holds no state: each test builds its own
// DesignSession, so no report or window carries over to the next.
class DesignSurface : public ::testing::Test {
protected:
    // This runs before each test, so the library's registrations are repeated within one process
    // and have to bear it.
    void SetUp() override { StartReportPrograms(); }
};

QString pictureFile(const char* aName) { return QStringLiteral(MODEL_TEST_DATA_DIR "/") + QLatin1String(aName); }

// A file that can't be opened reads as empty, so a comparison with real picture data fails instead
// of stopping the test.
QByteArray fileBytes(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The workspace where the component's control lies, as the user sees it (with what lies
/// below a transparent control).
QImage shown(TppComponent* aComponent) {
    // Grabbing the parent over the control's geometry brings in whatever lies behind and in front
    // of it, while (0, 0) is still the control's own corner. RGB32 makes the pixels opaque, so
    // they can be compared directly with QColor::rgb(). Without a control or a parent the image is
    // null.
    auto* control = qobject_cast<QWidget*>(aComponent->DesignControl());
    if (!control || !control->parentWidget()) return {};
    return control->parentWidget()->grab(control->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Black and dark colours count, but a mid grey of (128, 128, 128) has the value 128 and doesn't.
bool isDark(QRgb c) { return qGray(c) < 100; }

/// Gives the image the picture file through its pop-up's Picture....
void choosePicture(DesignSession& s, DialogAnswerer& answers, TppComponent* aImage, const char* aFile) {
    // The file answer is queued first because the dialog runs while the item is being chosen.
    // Nothing pending afterwards proves that the dialog really asked for it.
    answers.ExpectFileToOpen(pictureFile(aFile));
    ASSERT_TRUE(s.ChoosePopupItem(aImage, QStringLiteral("Picture")));
    ASSERT_EQ(answers.Pending(), 0);
}

// All the kinds are placed first and styled afterwards, and then each control is grabbed and
// checked at a few telling pixels rather than against a stored picture, which fonts would make
// differ.
TEST_F(DesignSurface, each_component_kind_is_drawn_as_it_prints) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    // The band has to hold the lowest component, the memo at top 110 with height 60, so 170
    // pixels. The event loop then lays the band out before Place works out positions from it.
    detail->SetmmHeight(60000);
    QApplication::processEvents();
    DialogAnswerer answers;

    // The places are spaced so that no click lands on an earlier component. Shapes start 72 pixels
    // apart and images 70, which leaves gaps of 8 and 6 pixels once those resized below are 64
    // wide.
    auto* label = qobject_cast<TppLabel*>(s.Place(QStringLiteral("TppLabel"), detail, 8, 4));
    auto* shape = qobject_cast<TppShape*>(s.Place(QStringLiteral("TppShape"), detail, 8, 40));
    auto* rounded = qobject_cast<TppShape*>(s.Place(QStringLiteral("TppShape"), detail, 80, 40));
    auto* ellipse = qobject_cast<TppShape*>(s.Place(QStringLiteral("TppShape"), detail, 152, 40));
    auto* line = qobject_cast<TppLine*>(s.Place(QStringLiteral("TppLine"), detail, 230, 40));
    auto* image = qobject_cast<TppImage*>(s.Place(QStringLiteral("TppImage"), detail, 300, 40));
    auto* metafile = qobject_cast<TppImage*>(s.Place(QStringLiteral("TppImage"), detail, 370, 40));
    auto* empty = qobject_cast<TppImage*>(s.Place(QStringLiteral("TppImage"), detail, 440, 40));
    auto* dbImage = qobject_cast<TppDBImage*>(s.Place(QStringLiteral("TppDBImage"), detail, 510, 40));
    auto* memo = qobject_cast<TppMemo*>(s.Place(QStringLiteral("TppMemo"), detail, 8, 110));
    // Null means either that nothing was placed or that the component has another class than its
    // button promised; both stop the test before the pointers are used.
    for (QObject* o : std::initializer_list<QObject*>{label, shape, rounded, ellipse, line, image, metafile, empty, dbImage, memo})
        ASSERT_NE(o, nullptr);

    // The Soft Gray style's title: a white caption on a grey shape.
    shape->SetBrush(paint::Brush{paint::clGray, paint::TBrushStyle::bsSolid});
    // The shape is 64 x 40 and the label inside it starts 12 pixels down, so the shape's top rows
    // stay free of text for the colour check at (32, 4).
    shape->SetSpBounds(shape->spLeft(), shape->spTop(), 64, 40);
    label->SetCaption(QStringLiteral("Soft Gray title"));
    label->Font()->SetColor(paint::clWhite);
    // Transparency lets the grey of the shape show between the letters, which the count of white
    // pixels relies on.
    label->SetTransparent(true);
    label->SetSpBounds(shape->spLeft() + 4, shape->spTop() + 12, 56, 16);
    // The label was placed before the shape, so without this the shape would lie over it.
    label->BringToFront();
    rounded->SetShape(TShapeType::stRoundRect);
    rounded->SetBrush(paint::Brush{paint::clAqua, paint::TBrushStyle::bsSolid});
    ellipse->SetShape(TShapeType::stEllipse);
    ellipse->SetBrush(paint::Brush{paint::clYellow, paint::TBrushStyle::bsSolid});
    line->SetStyle(TppLineStyleType::lsDouble);
    line->SetWeight(1.5f);
    for (TppImage* i : {image, metafile, empty}) i->SetSpBounds(i->spLeft(), i->spTop(), 64, 48);
    dbImage->SetSpBounds(dbImage->spLeft(), dbImage->spTop(), 64, 48);
    choosePicture(s, answers, image, "x-package-repository.png");
    choosePicture(s, answers, metafile, "pictures/shapes.wmf");
    image->SetStretch(true);
    memo->SetSpBounds(memo->spLeft(), memo->spTop(), 160, 60);
    memo->SetText(QStringLiteral("Pictures, shapes, lines and memos are drawn on the design surface as they print."));
    QApplication::processEvents();
    testsupport::GrabToPng(s.window, QStringLiteral("design_surface_every_kind"));

    // The grey shape and the white title on it.
    const QImage grey = shown(shape);
    EXPECT_EQ(grey.pixel(32, 4), paint::ToQColor(paint::clGray).rgb());
    const QImage title = shown(label);
    int white = 0;
    // Only near-white pixels count. For a label of 56 x 16 pixels, which is 896, the count must be
    // above 5 and below 448: some letters, but not a white box.
    for (int y = 0; y < title.height(); ++y)
        for (int x = 0; x < title.width(); ++x) white += qGray(title.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_GT(white, 5);  // the letters
    EXPECT_LT(white, title.width() * title.height() / 2);  // on grey
    const QImage roundRect = shown(rounded);
    // A plain rectangle would fill its corner with the brush colour, so the corner and the centre
    // together tell a rounded shape from a square one.
    EXPECT_NE(roundRect.pixel(0, 0), paint::ToQColor(paint::clAqua).rgb());  // the rounded corner
    EXPECT_EQ(roundRect.pixel(roundRect.width() / 2, roundRect.height() / 2), paint::ToQColor(paint::clAqua).rgb());
    EXPECT_EQ(shown(ellipse).pixel(shown(ellipse).width() / 2, shown(ellipse).height() / 2),
              paint::ToQColor(paint::clYellow).rgb());
    // Two strokes of two pixels, two apart.
    const QImage strokes = shown(line);
    // The dark rows are read down the middle column, away from the ends of the line. Rows 0 and 1
    // are the first stroke, 2 and 3 the gap, 4 and 5 the second stroke.
    QList<int> rows;
    for (int y = 0; y < strokes.height(); ++y)
        if (isDark(strokes.pixel(strokes.width() / 2, y))) rows << y;
    EXPECT_EQ(rows, QList<int>({0, 1, 4, 5}));
    // The pictures, the empty image's dashed frame, the data image's solid one.
    EXPECT_FALSE(isDark(shown(image).pixel(0, 0)));
    EXPECT_EQ(shown(metafile).pixel(30, 30), qRgb(0xC0, 0xE0, 0x40));
    // Counts the dark pixels of the top row. A solid frame makes them all dark, 64 of 64, while
    // the gaps of a dashed one must bring the count below 60.
    auto frameDots = [](const QImage& i) {
        int dark = 0;
        for (int x = 0; x < i.width(); ++x) dark += isDark(i.pixel(x, 0)) ? 1 : 0;
        return dark;
    };
    EXPECT_LT(frameDots(shown(empty)), shown(empty).width() - 4);
    EXPECT_EQ(frameDots(shown(dbImage)), shown(dbImage).width());
    // The memo's lines, one under the other.
    const QImage lines = shown(memo);
    QList<int> textRows;
    // The margin of 2 pixels keeps the memo's frame out, and the break enters each row once,
    // however many letters cross it.
    for (int y = 2; y < lines.height() - 2; ++y)
        for (int x = 2; x < lines.width() - 2; ++x)
            if (isDark(lines.pixel(x, y))) {
                textRows << y;
                break;
            }
    ASSERT_FALSE(textRows.isEmpty());
    // One line of text at the default size doesn't span 25 rows, so the distance between the first
    // and last dark row shows that the text was wrapped.
    EXPECT_GT(textRows.last() - textRows.first(), 25);
}

// Three picture formats go through a save and a load in both template formats, and the loaded
// bytes are compared with the files themselves.
TEST_F(DesignSurface, a_picture_chosen_with_picture_is_kept_with_the_report) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    s.report->SetDataPipeline(nullptr);  // the copy is read into a form without the pipeline
    DialogAnswerer answers;
    const char* files[] = {"x-package-repository.png", "pictures/shapes.wmf", "pictures/shapes.emf"};
    QList<TppComponent*> images;
    for (int i = 0; i < 3; ++i) {
        images << s.Place(QStringLiteral("TppImage"), detail, 8 + 70 * i, 2);
        ASSERT_NE(images.last(), nullptr);
        choosePicture(s, answers, images.last(), files[i]);
    }
    // One picture block per image: a picture that was shown but not stored would lower the count.
    EXPECT_EQ(s.TextForm().count(QStringLiteral("Picture.Data = {")), 3);
    for (TppFormatType format : {TppFormatType::ftBinary, TppFormatType::ftASCII}) {
        SCOPED_TRACE(int(format));
        s.report->Template()->SetFormat(format);
        const QByteArray saved = s.report->Template()->SaveToBytes();
        // A separate form keeps the loaded report's component names from meeting those of the
        // report still open in the designer.
        TComponent otherForm;
        auto* reopened = new TppReport(&otherForm);
        reopened->Template()->LoadFromBytes(saved);
        for (int i = 0; i < 3; ++i) {
            // The images are matched by name, so the check doesn't depend on the order in which
            // the components are loaded.
            auto* image = qobject_cast<TppImage*>(reopened->FindComponentByName(images.at(i)->Name()));
            ASSERT_NE(image, nullptr);
            // Equal bytes mean that the file is kept as it was chosen, not encoded again.
            EXPECT_EQ(image->Picture().Data(), fileBytes(pictureFile(files[i]))) << files[i];
        }
    }
}

/// Writes a baseline JPEG of the given size whose pixels are the source picture stretched over
/// it, a row at a time (the whole image is never in memory).
bool writeStretchedJpeg(const QString& aPath, const QImage& aSource, int aWidth, int aHeight) {
    // RGB888 has three bytes per pixel, the layout announced to the encoder below. A null source
    // stays null and is turned away before the output file is created.
    const QImage source = aSource.convertToFormat(QImage::Format_RGB888);
    if (source.isNull()) return false;
    std::FILE* out = std::fopen(QFile::encodeName(aPath).constData(), "wb");
    if (!out) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before the compressor is created, since creation can
    // already report errors. The standard handler ends the process on a fatal error, so the return
    // value speaks only for the source and for opening and closing the file.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(aWidth);
    info.image_height = JDIMENSION(aHeight);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they come after it, and they would
    // overwrite a quality set earlier. TRUE limits the tables to baseline values.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(aWidth) * 3);
    while (info.next_scanline < info.image_height) {
        // Picks the nearest source row at or above. With 48 source rows and a height of 9000,
        // scanline 4500 gives row 24 and the last one, 8999, gives 47, so the index stays inside.
        // The product is taken in 64 bits so that large sizes can't overflow.
        const uchar* line = source.constScanLine(int(qint64(info.next_scanline) * source.height() / aHeight));
        for (int x = 0; x < aWidth; ++x)
            std::memcpy(&row[size_t(x) * 3], line + qint64(x) * source.width() / aWidth * 3, 3);
        JSAMPROW rows[] = {row.data()};
        // Writing a row advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing writes out what is still buffered, so a full disk can first show here.
    return std::fclose(out) == 0;
}

/// The picture as a small JPEG whose frame header claims the given size.
QByteArray jpegClaimingSize(const QImage& aSource, int aWidth, int aHeight) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "JPEG").write(aSource.convertToFormat(QImage::Format_RGB32));
    // The baseline frame marker FF C0: length (2), precision (1), height (2), width (2).
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0) return {};
    // Height starts 5 bytes after the marker's first byte (2 + 2 + 1) and width 7 bytes after it,
    // each with the high byte first. 20000 is 0x4E20, stored as 4E 20. Two bytes hold at most
    // 65535.
    bytes[frame + 5] = char(aHeight >> 8);
    bytes[frame + 6] = char(aHeight & 0xFF);
    bytes[frame + 7] = char(aWidth >> 8);
    bytes[frame + 8] = char(aWidth & 0xFF);
    return bytes;
}

// A photograph of 12,000 x 9,000 pixels (432 MB once decoded) chosen with Picture... is shown;
// a picture past the size the program shows is said to be too large, not damaged, and leaves
// the image as it was.
TEST_F(DesignSurface, a_large_jpeg_is_shown_and_one_past_the_bound_is_too_large) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(40000);
    QApplication::processEvents();
    const QImage source(pictureFile("x-package-repository.png"));
    ASSERT_FALSE(source.isNull());
    QTemporaryDir files;
    const QString large = files.filePath(QStringLiteral("large.jpg"));
    ASSERT_TRUE(writeStretchedJpeg(large, source, 12000, 9000));
    // Enlarged pixels form flat blocks that compress well, so the file stays small although its
    // decoded image is huge.
    EXPECT_LT(QFileInfo(large).size(), 4 * 1024 * 1024);
    const QString huge = files.filePath(QStringLiteral("huge.jpg"));
    {
        // The file object lives only in this block, so the bytes are written out and the file is
        // closed before the designer opens it.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpegClaimingSize(source, 20000, 20000));
    }

    DialogAnswerer answers;
    auto* image = qobject_cast<TppImage*>(s.Place(QStringLiteral("TppImage"), detail, 8, 2));
    ASSERT_NE(image, nullptr);
    // 160 x 120 has the proportions of the photograph, as 12000 / 160 and 9000 / 120 are both 75.
    image->SetspWidth(160);
    image->SetspHeight(120);
    answers.ExpectFileToOpen(large);
    ASSERT_TRUE(s.ChoosePopupItem(image, QStringLiteral("Picture")));
    EXPECT_EQ(answers.Pending(), 0);
    // The picture reports the full size of the file and keeps its bytes, even if a smaller image
    // is used for drawing.
    EXPECT_EQ(image->Picture().Width(), 12000);
    EXPECT_EQ(image->Picture().Height(), 9000);
    EXPECT_EQ(image->Picture().Data(), fileBytes(large));
    // Drawn on the surface: the icon's dark outline shows in the control.
    const QImage drawn = shown(image);
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) dark += isDark(drawn.pixel(x, y));
    EXPECT_GT(dark, 100);
    testsupport::GrabToPng(s.window, QStringLiteral("designer_large_jpeg"));

    answers.ExpectFileToOpen(huge);
    // The expected text is a pattern, hence the escaped dot. It requires the file's name, the
    // reason and the claimed size in one message.
    answers.ExpectMessage(QStringLiteral("huge\\.jpg\n\nThe JPEG image is too large to be shown: 20000 x 20000 pixels"),
                          ui::Button::Ok);
    // True says only that the item could be chosen, not that the picture was accepted. The refusal
    // shows in the width, still 12000 from the earlier picture.
    ASSERT_TRUE(s.ChoosePopupItem(image, QStringLiteral("Picture")));
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(image->Picture().Width(), 12000);
    for (const QString& asked : answers.Prompts()) EXPECT_FALSE(asked.contains(QStringLiteral("damaged")));
}

TEST_F(DesignSurface, file_new_asks_before_a_wizard_replaces_a_changed_report) {
    DesignSession s(3);
    // With a template file name already set, answering Yes can save without a file dialog, for
    // which no answer is queued.
    s.report->SetSaveAsTemplate(true);
    s.report->Template()->SetFileName(s.dir.filePath(QStringLiteral("Packages.rtm")));
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    ASSERT_NE(s.Place(QStringLiteral("TppLabel"), detail, 8, 2), nullptr);
    ASSERT_TRUE(s.report->Modified());
    // Queues the answer to the New dialog. The exact match matters because "Report Wizard" also
    // begins with "Report".
    auto chooseReport = [](DialogAnswerer& answers) {
        answers.ExpectModal<TppNewDialog>([](TppNewDialog& d) {
            auto* wizards = d.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
            wizards->setCurrentItem(wizards->findItems(QStringLiteral("Report"), Qt::MatchExactly).value(0));
            d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
    };
    // Cancel keeps the report as it is.
    {
        DialogAnswerer answers;
        chooseReport(answers);
        // The answers stand in the order the dialogs open: first the choice of wizard, then the
        // question about the changed report, which has to name its file.
        answers.ExpectMessage(QStringLiteral("Packages.rtm"), ui::Button::Cancel);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNew")));
        EXPECT_EQ(answers.Pending(), 0);
        EXPECT_EQ(s.report->GetBand(TppBandType::btDetail)->ObjectCount(), 1);
    }
    // Yes saves it first; then the new report.
    {
        DialogAnswerer answers;
        chooseReport(answers);
        answers.ExpectMessage(QStringLiteral("Packages.rtm"), ui::Button::Yes);
        ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNew")));
        EXPECT_EQ(answers.Pending(), 0);
        // The label's class in the file shows that the old report was saved before the new one
        // took its place.
        EXPECT_TRUE(fileBytes(s.dir.filePath(QStringLiteral("Packages.rtm"))).contains("TppLabel"));
        // The band is fetched again because the new report may have replaced it, which would leave
        // the detail pointer from before dangling.
        ASSERT_NE(s.report->GetBand(TppBandType::btDetail), nullptr);
        EXPECT_EQ(s.report->GetBand(TppBandType::btDetail)->ObjectCount(), 0);
    }
}

TEST_F(DesignSurface, the_report_wizards_soft_gray_title_shows_white_on_its_silver_band) {
    DesignSession s(3);
    DialogAnswerer answers;
    // Both dialogs are queued before the menu item is chosen, since the wizard opens from the New
    // dialog and both run inside that one call.
    answers.ExpectModal<TppNewDialog>([](TppNewDialog& d) {
        auto* wizards = d.findChild<QListWidget*>(QStringLiteral("lvwWizards"));
        wizards->setCurrentItem(wizards->findItems(QStringLiteral("Report Wizard"), Qt::MatchExactly).value(0));
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    answers.ExpectModal<TppReportWizardDialog>([](TppReportWizardDialog& r) {
        r.cbxDataName->setCurrentIndex(r.cbxDataName->findText(QStringLiteral("plPackages")));
        // Setting the index alone doesn't emit activated, so the signal is sent by hand to make
        // the wizard react as it does to a user's choice before the fields are selected.
        Q_EMIT r.cbxDataName->activated(r.cbxDataName->currentIndex());
        for (int i = 0; i < r.lbxFieldsAvailable->count(); ++i) r.lbxFieldsAvailable->item(i)->setSelected(true);
        testsupport::Click(&r, "spbSelectField");
        r.lbxStyles->setCurrentItem(r.lbxStyles->findItems(QStringLiteral("Soft Gray"), Qt::MatchExactly).value(0));
        testsupport::Click(&r, "btnFinish");
    });
    ASSERT_TRUE(s.ChooseMenuItem(QStringLiteral("mniFile"), QStringLiteral("mniFileNew")));
    ASSERT_EQ(answers.Pending(), 0);
    QApplication::processEvents();
    testsupport::GrabToPng(s.window, QStringLiteral("design_surface_soft_gray"));
    TppBand* title = s.report->GetBand(TppBandType::btTitle);
    ASSERT_NE(title, nullptr);
    TppLabel* caption = nullptr;
    // If the title band holds several labels, the last one is the one checked.
    for (int i = 0; i < title->ObjectCount(); ++i)
        if (auto* l = qobject_cast<TppLabel*>(title->Objects(i))) caption = l;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Font()->Color(), paint::clWhite);
    const QImage shownTitle = shown(caption);
    int light = 0, silver = 0;
    for (int y = 0; y < shownTitle.height(); ++y)
        for (int x = 0; x < shownTitle.width(); ++x) {
            const QRgb c = shownTitle.pixel(x, y);
            // Light asks for nearly pure white and silver for the exact colour, so the blended
            // edges of the letters count as neither. More silver than light means letters on a
            // coloured band, not a white box.
            light += qGray(c) > 240 ? 1 : 0;
            silver += c == paint::ToQColor(paint::clSilver).rgb() ? 1 : 0;
        }
    EXPECT_GT(light, 20);   // the white letters
    EXPECT_GT(silver, light);  // on the band's silver
}
TEST_F(DesignSurface, a_data_component_placed_before_any_pipeline_shows_the_pipeline_box_beside_the_field_box) {
    DesignSession s(3);
    // The report lets go of the pipeline before it is deleted, and the session's pointer is
    // cleared so that nothing reaches the deleted object through it.
    s.report->SetDataPipeline(nullptr);
    delete s.pipeline;
    s.pipeline = nullptr;
    QApplication::processEvents();
    TppComponent* text = s.Place(QStringLiteral("TppDBText"), s.report->GetBand(TppBandType::btDetail), 8, 4);
    ASSERT_NE(text, nullptr);
    // Selecting the component afresh makes the window set up its edit boxes for it now that no
    // pipeline exists.
    s.window->ClearSelection(true);
    s.window->AddToSelection(text);
    QApplication::processEvents();
    testsupport::GrabToPng(s.window, QStringLiteral("design_surface_pipeline_box"));
    auto* pipelines = s.window->findChild<QComboBox*>(QStringLiteral("PipelineBox"));
    auto* panel = s.window->findChild<QWidget*>(QStringLiteral("EditPanel"));
    auto* fields = s.window->findChild<QComboBox*>(QStringLiteral("ValueBox"));
    ASSERT_TRUE(pipelines && panel && fields);
    EXPECT_TRUE(pipelines->isVisible());
    EXPECT_TRUE(fields->isVisible());
    EXPECT_EQ(pipelines->count(), 0);
    // Side by side in the bar, neither under the other.
    EXPECT_EQ(pipelines->parentWidget(), panel->parentWidget());
    EXPECT_FALSE(pipelines->geometry().intersects(panel->geometry()));
    EXPECT_LE(pipelines->geometry().right(), panel->geometry().left());
    EXPECT_LE(panel->geometry().right(), panel->parentWidget()->width());
}

// A region is drawn as a framed box with its sunken edge and its caption, its components in
// front of it; a sub-report shows its caption (its name) in its frame, not an empty box.
TEST_F(DesignSurface, a_region_shows_its_frame_caption_and_components_and_a_sub_report_its_caption) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    detail->SetmmHeight(60000);
    QApplication::processEvents();
    auto* region = qobject_cast<TppRegion*>(s.Place(QStringLiteral("TppRegion"), detail, 8, 4));
    ASSERT_NE(region, nullptr);
    // Enlarged to 240 x 100 from (8, 4), the region reaches to about x 248 and y 104. The label
    // dropped at (40, 50) falls inside it and the sub-report at top 140 stays below it.
    region->SetSpBounds(region->spLeft(), region->spTop(), 240, 100);
    QApplication::processEvents();
    TppComponent* label = s.Place(QStringLiteral("TppLabel"), detail, 40, 50);
    ASSERT_NE(label, nullptr);
    label->SetCaption(QStringLiteral("Inside the region"));
    // The drop may already have put the label into the region; adding it only when it isn't there
    // avoids adding it twice.
    if (label->Region() != region) region->AddObject(label);
    auto* sub = qobject_cast<TppSubReport*>(s.Place(QStringLiteral("TppSubReport"), detail, 8, 140));
    ASSERT_NE(sub, nullptr);
    // With nothing selected, no selection marks can add dark pixels to the counts below.
    s.window->ClearSelection(true);
    QApplication::processEvents();
    testsupport::GrabToPng(s.window, QStringLiteral("design_surface_region_subreport"));

    EXPECT_EQ(region->GetCaption(), region->UserName());
    const QImage box = shown(region);
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(isDark(box.pixel(box.width() / 2, 0)));  // the frame
    // Column 1 is just inside the frame on the left, and width - 2 its counterpart on the right.
    // Grey on one side and silver on the other make the box look sunken.
    EXPECT_EQ(box.pixel(1, box.height() / 2), paint::ToQColor(paint::clGray).rgb());  // the sunken edge
    EXPECT_EQ(box.pixel(box.width() - 2, box.height() / 2), paint::ToQColor(paint::clSilver).rgb());
    // QRect's right and bottom are the last pixels inside, hence the inclusive loops: QRect(4, 4,
    // 80, 12) covers x 4 to 83 and y 4 to 15.
    auto darkIn = [](const QImage& i, const QRect& r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) dark += isDark(i.pixel(x, y)) ? 1 : 0;
        return dark;
    };
    EXPECT_GT(darkIn(box, QRect(4, 4, 80, 12)), 10);  // the caption, top left
    // The component in front of the region, its caption readable there.
    const QImage child = shown(label);
    // Leaving out 2 pixels on each side keeps the frame from being counted as text.
    EXPECT_GT(darkIn(child, QRect(2, 2, child.width() - 4, child.height() - 4)), 10);
    // The sub-report's caption inside its frame.
    EXPECT_EQ(sub->GetCaption(), sub->UserName());
    const QImage subBox = shown(sub);
    ASSERT_FALSE(subBox.isNull());
    // The area is at most 100 pixels wide, and narrower for a small control, so that no pixel
    // outside the image is read.
    EXPECT_GT(darkIn(subBox, QRect(2, 2, std::min(100, subBox.width() - 4), subBox.height() - 4)), 10);
}

// The Format toolbar's font size box shows a size a user can read in a fresh designer, with
// components of different sizes selected, with nothing selected and with one label.
TEST_F(DesignSurface, the_font_size_box_shows_the_size_of_the_text_selected) {
    DesignSession s(3);
    TppBand* detail = s.report->GetBand(TppBandType::btDetail);
    auto* box = s.window->findChild<QComboBox*>(QStringLiteral("FontSize"));
    ASSERT_NE(box, nullptr);
    // Nothing has been placed or selected yet, so this is the size the box starts with.
    EXPECT_EQ(box->currentText(), "10");
    TppComponent* small = s.Place(QStringLiteral("TppLabel"), detail, 8, 2);
    TppComponent* large = s.Place(QStringLiteral("TppLabel"), detail, 200, 2);
    ASSERT_TRUE(small && large);
    for (auto [c, size] : {std::pair{small, 8}, std::pair{large, 24}}) {
        TppFont f;
        // The label's font is copied first so that only the size changes and its other properties
        // stay.
        f.Assign(c->Font());
        f.SetSize(size);
        c->SetFont(&f);
    }
    struct Step {
        std::vector<TppComponent*> selected;
        const char* size;
    };
    // The order matters. Two labels of 8 and 24 show 8, the size of the first one selected; the
    // empty selection that follows still expects 8; the large label alone then moves the box to
    // 24.
    const Step steps[] = {{{small, large}, "8"}, {{}, "8"}, {{large}, "24"}};
    for (const Step& step : steps) {
        s.window->ClearSelection(true);
        for (TppComponent* c : step.selected) s.window->AddToSelection(c);
        QApplication::processEvents();
        EXPECT_EQ(box->currentText(), step.size);
        EXPECT_GE(box->fontMetrics().horizontalAdvance(box->currentText()), 1);
    }
    testsupport::GrabToPng(s.window, QStringLiteral("design_surface_font_size"));
}

}  // namespace
}  // namespace assembled
