// Pictures, shapes, lines and memos: an image's picture kept in both template forms byte for
// byte, a data image reading a real table's graphic and BLOB fields through the graphic-type
// list, and what each draws on the design surface.

#include "report/model/band_classes.h"
#include "report/model/db_pipeline.h"
#include "report/model/errors.h"
#include "report/model/graphic_components.h"
#include "report/model/graphic_types.h"
#include "report/model/image_components.h"
#include "report/model/memo.h"
#include "report/model/report.h"
#include "report/model/report_template.h"
#include "report/model/tests/pipeline_fixture.h"
#include "report/model/tests/report_fixtures.h"
#include "report/page/page.h"

#include "platform/db/data_source.h"
#include "platform/paint/canvas.h"
#include "platform/paint/color.h"

#include <QFile>
#include <QPainter>

#include "test_paths.h"

using namespace reporttest;

namespace imagetest {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the file does
// not open, the result is an empty array and the test goes on, already marked as failed.
QByteArray readPicture(const QString& aName) {
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + aName);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << aName.toStdString();
    return f.readAll();
}

// A picture that cannot be decoded marks the test as failed and yields an empty Picture, so
// callers need no check of their own. The error is read only when the result holds one.
paint::Picture pictureOf(const QString& aName) {
    const base::Result<paint::Picture> p = paint::Picture::FromData(readPicture(aName));
    EXPECT_TRUE(p.ok()) << aName.toStdString() << ": " << (p.ok() ? QString() : p.error().text).toStdString();
    return p.ok() ? *p : paint::Picture();
}

struct PictureFile {
    const char* component;
    const char* file;
    paint::PictureFormat format;
};

// Drives both the saving and the checking loop: the component name is the key by which an image is
// found again after loading. A new row also raises the number of Picture.Data entries the template
// test expects.
const PictureFile kPictureFiles[] = {
    {"ppPng", "x-package-repository.png", paint::PictureFormat::Png},
    {"ppWmf", "pictures/shapes.wmf", paint::PictureFormat::Metafile},
    {"ppEmf", "pictures/shapes.emf", paint::PictureFormat::EnhancedMetafile},
};

/// Paints the printable's design control as the designer does (through its design bitmap)
/// on a white picture of its size.
QImage designPicture(TppPrintable* aPrintable) {
    // One pixel for each screen unit of the control, so tests can name pixels by the control's own
    // coordinates.
    QImage image(aPrintable->spWidth(), aPrintable->spHeight(), QImage::Format_RGB32);
    // A new QImage has undefined pixels; the white fill gives every place left undrawn a known
    // colour to compare with.
    image.fill(Qt::white);
    QPainter painter(&image);
    paint::Canvas canvas(painter, 96, 96);
    aPrintable->PaintDesignControl(canvas);
    return image;
}

// The grey value runs from 0 for black to 255 for white. Pure red gives 255 * 11 / 32 = 87 and
// therefore counts as dark too.
bool isDark(QRgb c) { return qGray(c) < 100; }

/// The rows (or columns) of the picture with a dark pixel in the middle of the other side.
QList<int> darkRows(const QImage& aImage) {
    // Looks at a single column, so a stroke must cross the middle to be found. The rows come out
    // in ascending order, which lets tests compare them with a literal list.
    QList<int> rows;
    for (int y = 0; y < aImage.height(); ++y)
        if (isDark(aImage.pixel(aImage.width() / 2, y))) rows << y;
    return rows;
}

}  // namespace imagetest

using namespace imagetest;

// ---- the picture kept with the report ----

TEST_F(ReportTest, an_images_picture_is_kept_in_both_template_forms_byte_for_byte) {
    for (TppFormatType format : {TppFormatType::ftBinary, TppFormatType::ftASCII}) {
        SCOPED_TRACE(format == TppFormatType::ftBinary ? "binary" : "text");
        TComponent form;
        auto* report = new TppReport(&form);
        report->SetName(QStringLiteral("rptPictures"));
        auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1", 20000);
        // Images stand 20000 apart and are 15000 wide, so they do not overlap.
        int left = 0;
        for (const PictureFile& f : kPictureFiles) {
            auto* image = place<TppImage>(detail, QString::fromLatin1(f.component), left, 0, 15000, 15000);
            image->SetPicture(pictureOf(QString::fromLatin1(f.file)));
            left += 20000;
        }
        // An image without a picture, to show that emptiness survives the round trip as well.
        place<TppImage>(detail, "ppEmpty", left, 0, 15000, 15000);
        report->Template()->SetFormat(format);
        const QByteArray saved = report->Template()->SaveToBytes();
        // Four images but three entries: the empty one writes no picture data. The property name
        // can be counted as plain bytes in the binary form too.
        EXPECT_EQ(saved.count("Picture.Data"), 3);

        TComponent otherForm;
        auto* target = new TppReport(&otherForm);
        target->SetName(QStringLiteral("rptTarget"));
        target->Template()->LoadFromBytes(saved);
        for (const PictureFile& f : kPictureFiles) {
            SCOPED_TRACE(f.component);
            auto* image = qobject_cast<TppImage*>(target->FindComponentByName(QString::fromLatin1(f.component)));
            // The cast gives null both for a missing component and for one of another class;
            // stopping here keeps the lines below from using it.
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->Picture().Format(), f.format);
            // Compared with the file itself, so a picture that was decoded and encoded again would
            // fail even if it looked the same.
            EXPECT_EQ(image->Picture().Data(), readPicture(QString::fromLatin1(f.file)));
            // Equal bytes alone do not show that the loaded picture can be drawn; it must also
            // decode to an image.
            EXPECT_FALSE(image->Picture().Image().isNull());
        }
        auto* empty = qobject_cast<TppImage*>(target->FindComponentByName(QStringLiteral("ppEmpty")));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->Picture().Image().isNull());
        // Saved again, the loaded report writes the very same template.
        target->SetName(QStringLiteral("rptPictures"));
        // Name and format now match those of the first report, so neither can account for a
        // difference in the bytes.
        target->Template()->SetFormat(format);
        EXPECT_EQ(target->Template()->SaveToBytes(), saved);
    }
}

// ---- the graphic-type list ----

TEST(GraphicTypes, the_list_is_sorted_and_gif_and_jpeg_come_with_the_programs_registration) {
    // Reads the list anew on each call, because the registrations below change it.
    auto names = [] {
        QStringList n;
        for (const TppGraphicType& t : ppGetGraphicTypeList()) n << t.Name;
        return n;
    };
    TComponent form;
    auto* image = new TppDBImage(&form);
    // Registration lasts as long as the process. When the test is repeated in the same run, JPEG
    // is already present and the starting list can no longer be checked.
    if (!ppGetGraphicClass(QStringLiteral("JPEG"))) {
        EXPECT_EQ(names(), QStringList({"Bitmap", "Icon", "MetaFile"}));
        image->SetGraphicType(QStringLiteral("JPEG"));  // not in the list: ignored
        EXPECT_EQ(image->GraphicType(), "Bitmap");
    }
    report::RegisterGraphicTypes();
    report::RegisterGraphicTypes();  // twice: one entry each
    EXPECT_EQ(names(), QStringList({"Bitmap", "GIF", "Icon", "JPEG", "MetaFile"}));
    // The lookup ignores case: "jpeg" finds the entry listed as "JPEG". A name that is not listed,
    // such as "PNG", gives null.
    EXPECT_EQ(ppGetGraphicClass(QStringLiteral("jpeg")), &paint::JpegGraphicClass());
    EXPECT_EQ(ppGetGraphicClass(QStringLiteral("Bitmap")), &paint::BitmapGraphicClass());
    EXPECT_EQ(ppGetGraphicClass(QStringLiteral("PNG")), nullptr);

    struct Case {
        const char* type;
        bool directDraw;
    };
    // MetaFile comes first, so the JPEG case also shows direct drawing being switched off again
    // when the type changes.
    for (const Case c : {Case{"MetaFile", true}, Case{"JPEG", false}, Case{"Icon", false}, Case{"Bitmap", false}}) {
        SCOPED_TRACE(c.type);
        image->SetGraphicType(QString::fromLatin1(c.type));
        EXPECT_EQ(image->GraphicType(), QString::fromLatin1(c.type));
        EXPECT_EQ(image->DirectDraw(), c.directDraw);
    }

    // A name registered again takes the new class, in its place.
    ppRegisterGraphicType(QStringLiteral("Icon"), &paint::BitmapGraphicClass());
    EXPECT_EQ(ppGetGraphicClass(QStringLiteral("Icon")), &paint::BitmapGraphicClass());
    // Still five names: registering again replaced the class of Icon and added no second entry.
    EXPECT_EQ(names(), QStringList({"Bitmap", "GIF", "Icon", "JPEG", "MetaFile"}));
    // The list outlives this test, so Icon gets its own class back for whatever runs next in the
    // process.
    ppRegisterGraphicType(QStringLiteral("Icon"), &paint::IconGraphicClass());
}

// ---- a data image over a real table ----

namespace imagetest {

/// Pictures.DB: No, Name, Photo (graphic), Drawing (BLOB): a PNG photo, a WMF drawing, a
/// record without either, and one whose BLOB holds text.
struct PicturesReport {
    // Members are destroyed in reverse order, so the directory must stay first: the form, the
    // source and the table are gone before the table's files are removed.
    QTemporaryDir dir;
    db::Table table;
    db::DataSource source;
    TComponent form;
    TppDBPipeline* pipeline = new TppDBPipeline(&form);
    TppReport* report = new TppReport(&form);
    TppDBImage* photo = nullptr;
    TppDBImage* drawing = nullptr;
    /// The sizes of the pictures of the image commands of the pages, in order: "48x48".
    QStringList printed;

    PicturesReport() {
        db::TableDef def;
        def.Fields = {{"No", db::FieldType::ftInteger, 0, true},
                      {"Name", db::FieldType::ftString, 20, false},
                      {"Photo", db::FieldType::ftGraphic, 0, false},
                      {"Drawing", db::FieldType::ftBlob, 0, false}};
        def.Indexes = {{"", "No", db::IndexOption::ixPrimary}};
        // The table file has to exist before the table component is pointed at it. The third
        // record's BLOB is text, so a test that prints all records runs into it.
        pipeline_test::MakeTable(dir.path(), "Pictures.DB", def,
                                 {{1, "repository", readPicture("x-package-repository.png"), readPicture("pictures/shapes.wmf")},
                                  {2, "nothing", QVariant(), QVariant()},
                                  {3, "notes", readPicture("x-package-repository.png"), QByteArray("not a picture")}});
        table.SetDatabaseName(dir.path());
        table.SetTableName(QStringLiteral("Pictures.DB"));
        source.SetDataSet(&table);
        pipeline->SetName(QStringLiteral("plPictures"));
        pipeline->SetDataSource(&source);
        report->SetName(QStringLiteral("rptPictures"));
        report->SetDataPipeline(pipeline);
        auto* detail = addBand<TppDetailBand>(report, "ppDetailBand1", 20000);
        photo = place<TppDBImage>(detail, "ppPhoto", 0, 0, 15000, 15000);
        photo->SetDataPipeline(pipeline);
        photo->SetDataField(QStringLiteral("Photo"));
        // Placed after the photo, so each record adds two sizes to the printed list: the photo's
        // first, then the drawing's.
        drawing = place<TppDBImage>(detail, "ppDrawing", 20000, 0, 15000, 15000);
        drawing->SetDataPipeline(pipeline);
        drawing->SetDataField(QStringLiteral("Drawing"));
        // A data image starts as Bitmap, and a metafile read as a bitmap gives no image, so the
        // type must be set for this field.
        drawing->SetGraphicType(QStringLiteral("MetaFile"));
        // The handler captures this struct's address, so the struct must not be copied or moved
        // while the report can still send pages. Draw commands that are not images are skipped by
        // the cast.
        report->OnPageReceived = [this](TppPage& page) {
            for (int i = 0; i < page.GetDrawCommandCount(); ++i)
                if (auto* image = qobject_cast<TppDrawImage*>(page.GetDrawCommand(i)))
                    printed << QStringLiteral("%1x%2")
                                   .arg(image->Picture().Width())
                                   .arg(image->Picture().Height());
        };
    }
    // A destructor's body runs before its members are destroyed, so the report goes while the
    // pipeline, the table and the printed list are still there.
    ~PicturesReport() { delete report; }
};

}  // namespace imagetest

TEST_F(ReportTest, a_data_image_reads_graphic_and_blob_fields_of_a_table_through_the_picture_stream) {
    PicturesReport r;
    r.pipeline->SetRangeEnd(TppRangeEndType::reCount);
    // Stops after two records, because the third holds the text BLOB that would end the report
    // with an error.
    r.pipeline->SetRangeEndCount(2);
    requestPages(r.report, TppPageSettingType::psAll);
    // Record 1 gives 48x48 and 64x48. Record 2 has null in both fields and still puts two image
    // commands on the page, each with an empty picture.
    EXPECT_EQ(r.printed, QStringList({"48x48", "64x48", "0x0", "0x0"}));

    // The field's value stays empty: the picture comes only through the picture stream.
    r.pipeline->Open();
    // Back to record 1, the one whose files the checks below compare with.
    r.pipeline->First();
    EXPECT_TRUE(r.pipeline->GetFieldValue(QStringLiteral("Photo")).isNull());
    EXPECT_EQ(r.photo->GetPicture().Data(), readPicture("x-package-repository.png"));
    EXPECT_EQ(r.drawing->GetPicture().Format(), paint::PictureFormat::Metafile);
    // Read as a bitmap, a metafile is no picture of the class: none in the designer.
    r.drawing->SetGraphicType(QStringLiteral("Bitmap"));
    EXPECT_TRUE(r.drawing->GetPicture().Image().isNull());
}

TEST_F(ReportTest, a_blob_that_is_no_picture_stops_the_report_with_invalid_image) {
    PicturesReport r;
    try {
        // No range end is set here, so printing reaches record 3, whose drawing cannot be read as
        // a metafile.
        requestPages(r.report, TppPageSettingType::psAll);
        // Reached only if no error was thrown. FAIL leaves the test by returning, so the handler
        // below does not see it.
        FAIL() << "no error";
    } catch (const EPrintError& e) {
        // The message joins a general sentence and the cause with a blank line between them, and
        // the whole text is compared.
        EXPECT_EQ(e.Message(), "Cannot generate report.\r\n\r\nInvalid Image.");
    }
}

// ---- the design surface ----

TEST_F(ReportTest, shapes_draw_their_kind_inside_the_pen_on_the_design_surface) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* band = addBand<TppDetailBand>(report, "ppDetailBand1", 30000);
    auto* shape = place<TppShape>(band, "ppShape1", 0, 0, 10000, 10000);
    shape->SetSpBounds(0, 0, 100, 60);
    // The pixel positions below hold only for exactly 100 by 60, so the test stops if the bounds
    // were rounded on the way.
    ASSERT_EQ(shape->spWidth(), 100);
    ASSERT_EQ(shape->spHeight(), 60);
    shape->SetPen(paint::Pen{paint::clBlack, 3, paint::TPenStyle::psSolid});
    shape->SetBrush(paint::Brush{paint::clRed, paint::TBrushStyle::bsSolid});

    shape->SetShape(TShapeType::stCircle);
    int corner = 0;
    // The circle's square is as high as the shape, 60, and centred: (100 - 60) / 2 = 20, so it
    // runs from 20 to 80. The 3 wide pen takes 3 / 2 = 1 from each side, which leaves 21 to 79. A
    // QRect built from two points includes the second one, hence 78 and 58.
    EXPECT_EQ(shape->ShapeRect(100, 60, &corner), QRect(QPoint(21, 1), QPoint(78, 58)));  // (21, 1) to (79, 59)
    EXPECT_EQ(corner, 15);

    // A pen wider than the shape closes it to its middle line, never turned inside out.
    for (const TShapeType kind : {TShapeType::stRectangle, TShapeType::stCircle, TShapeType::stRoundSquare}) {
        // The smallest width, 101, is just above the shape's longer side of 100; the others are
        // far beyond it.
        for (const int penWidth : {101, 1000, 100000}) {
            shape->SetPen(paint::Pen{paint::clBlack, penWidth, paint::TPenStyle::psSolid});
            shape->SetShape(kind);
            const QRect r = shape->ShapeRect(100, 60);
            // A rectangle turned inside out would have a negative width or height; zero is
            // allowed, as the shape may close to a line.
            EXPECT_GE(r.width(), 0) << int(kind) << " pen " << penWidth;
            EXPECT_GE(r.height(), 0) << int(kind) << " pen " << penWidth;
            // The tested area is one larger than the shape in both directions, so a corner on the
            // far edge, at 100 or 60, still counts as inside.
            EXPECT_TRUE(QRect(0, 0, 101, 61).contains(r.topLeft())) << int(kind) << " pen " << penWidth;
        }
    }
    // Puts the thin pen back; with the last one from the loop, 100000 wide, no red inside could be
    // expected.
    shape->SetPen(paint::Pen{paint::clBlack, 3, paint::TPenStyle::psSolid});
    shape->SetShape(TShapeType::stCircle);

    // Converted by the paint library's own function, so the comparison does not depend on how it
    // stores colours.
    const QRgb red = paint::ToQColor(paint::clRed).rgb();
    struct Case {
        TShapeType shape;
        QPoint inside, outside;  ///< red inside; white outside (a corner the kind leaves out)
    };
    // The square and the circle use only the middle 60 columns, 20 to 79. So (10, 30) lies left of
    // the square, while (22, 2) is inside the circle's box but about 40 from its centre at (50,
    // 30), beyond the radius of about 30.
    const Case cases[] = {
        {TShapeType::stRectangle, {6, 6}, {99, 59}},
        {TShapeType::stSquare, {30, 30}, {10, 30}},
        {TShapeType::stRoundRect, {50, 30}, {2, 2}},
        {TShapeType::stEllipse, {50, 30}, {4, 4}},
        {TShapeType::stCircle, {50, 30}, {22, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.shape));
        shape->SetShape(c.shape);
        const QImage image = designPicture(shape);
        EXPECT_EQ(image.pixel(c.inside), red);
        EXPECT_EQ(image.pixel(c.outside), qRgb(255, 255, 255));
    }
}

TEST_F(ReportTest, lines_draw_single_and_double_strokes_of_their_weight_along_their_edge) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* band = addBand<TppDetailBand>(report, "ppDetailBand1", 30000);
    auto* line = place<TppLine>(band, "ppLine1", 0, 0, 10000, 10000);
    line->SetSpBounds(0, 0, 40, 20);
    // Comes out two pixels thick in the rows below, as 1.5 points do at 96 dots per inch: 1.5 * 96
    // / 72 = 2.
    line->SetWeight(1.5f);
    struct Case {
        TppLinePositionType position;
        TppLineStyleType style;
        QList<int> rows;  ///< of the middle column (columns of the middle row for the sides)
    };
    // A double line is two strokes of 2 with a gap of 2, 6 in all. At the top it covers rows 0, 1,
    // 4 and 5; at the bottom of the 20 high control it starts at 20 - 6 = 14. A single stroke on
    // the right of the 40 wide control starts at 40 - 2 = 38.
    const Case cases[] = {
        {TppLinePositionType::lpTop, TppLineStyleType::lsDouble, {0, 1, 4, 5}},
        {TppLinePositionType::lpTop, TppLineStyleType::lsSingle, {0, 1}},
        {TppLinePositionType::lpBottom, TppLineStyleType::lsDouble, {14, 15, 18, 19}},
        {TppLinePositionType::lpLeft, TppLineStyleType::lsDouble, {0, 1, 4, 5}},
        {TppLinePositionType::lpRight, TppLineStyleType::lsSingle, {38, 39}},
    };
    for (const Case& c : cases) {
        // Position and style packed into one number: the last digit is the style, the rest the
        // position.
        SCOPED_TRACE(int(c.position) * 10 + int(c.style));
        line->SetPosition(c.position);
        line->SetStyle(c.style);
        const QImage image = designPicture(line);
        const bool across = c.position == TppLinePositionType::lpLeft || c.position == TppLinePositionType::lpRight;
        // Turning by 90 degrees and then mirroring swaps x and y, so column 38 becomes row 38 and
        // darkRows can read upright lines as well.
        EXPECT_EQ(darkRows(across ? image.transformed(QTransform().rotate(90)).mirrored(true, false) : image), c.rows);
    }
}

TEST_F(ReportTest, an_image_shows_its_picture_or_a_frame_with_its_name_on_the_design_surface) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* band = addBand<TppDetailBand>(report, "ppDetailBand1", 30000);
    auto* image = place<TppImage>(band, "ppLogo", 0, 0, 10000, 10000);
    image->SetUserName(QStringLiteral("Logo"));
    image->SetSpBounds(0, 0, 96, 64);
    image->CreateDesignControl();  // an image's control is framed dashed
    QImage empty = designPicture(image);
    QList<int> frame;
    // Row 0 is the top edge of the frame, taken over the full width of 96.
    for (int x = 0; x < 96; ++x)
        if (isDark(empty.pixel(x, 0))) frame << x;
    // A solid frame would darken all 96 pixels and a missing one none; the two bounds leave room
    // for any start of the dash pattern.
    EXPECT_GT(frame.size(), 20);
    EXPECT_LT(frame.size(), 90);  // dashed
    int dark = 0;  // "(Logo)" in the middle
    // The window keeps 20 pixels away from every edge, so the frame adds nothing to the count and
    // dark pixels there come from the name.
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 76; ++x) dark += isDark(empty.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(dark, 20);

    image->SetPicture(pictureOf(QStringLiteral("x-package-repository.png")));
    image->SetStretch(true);
    const QImage stretched = designPicture(image);
    QImage source(96, 64, QImage::Format_RGB32);  // the picture stretched over white
    source.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is finished before its pixels
    // are read. White lies beneath, as in designPicture, so transparent parts of the picture look
    // the same in both.
    QPainter(&source).drawImage(QRect(0, 0, 96, 64), image->Picture().Image());
    // Every fourth pixel each way gives 24 * 16 = 384 samples, of which more than 288 must agree.
    // Dividing by 32 leaves eight grey levels: 100 and 120 both fall in level 3, but 127 and 128
    // fall in different ones, so a full match is not asked for.
    int same = 0;
    for (int y = 0; y < 64; y += 4)
        for (int x = 0; x < 96; x += 4) same += qGray(stretched.pixel(x, y)) / 32 == qGray(source.pixel(x, y)) / 32;
    EXPECT_GT(same, 24 * 16 * 3 / 4);

    // A metafile is drawn at the size it is shown.
    image->SetPicture(pictureOf(QStringLiteral("pictures/shapes.wmf")));
    image->SetStretch(false);
    // Unstretched and not centred, the 64x48 drawing sits at the top left and (30, 30) is the same
    // point in both. Centred in 96 by 64 it would move by 16 and 8.
    image->SetCenter(false);
    const QImage drawn = designPicture(image);
    EXPECT_EQ(drawn.pixel(30, 30), qRgb(0xC0, 0xE0, 0x40));  // the rectangle's green
}

TEST_F(ReportTest, a_memo_shows_its_wrapped_lines_on_the_design_surface) {
    TComponent form;
    auto* report = new TppReport(&form);
    auto* band = addBand<TppDetailBand>(report, "ppDetailBand1", 30000);
    auto* memo = place<TppMemo>(band, "ppNotes", 0, 0, 10000, 10000);
    memo->SetSpBounds(0, 0, 120, 80);
    // Font and size are fixed because the wrapping and the pixel counts below depend on them.
    memo->Font()->SetName(QStringLiteral("DejaVu Sans"));
    memo->Font()->SetSize(8);
    memo->SetUserName(QStringLiteral("Notes"));
    // Without text the memo shows its name.
    const QImage named = designPicture(memo);
    int dark = 0;
    // Starts at 2 to stay clear of the frame along row 0 and column 0. The count is only a lower
    // bound, so small differences in how letters are drawn do not matter.
    for (int y = 2; y < 20; ++y)
        for (int x = 2; x < 60; ++x) dark += isDark(named.pixel(x, y)) ? 1 : 0;
    EXPECT_GT(dark, 10);
    memo->SetText(QStringLiteral("the packages of the archive section by their names"));
    const QImage image = designPicture(memo);
    // Lines of text one under the other: dark pixels in the bands of three lines and more.
    QList<int> textRows;
    // Leaves out the outermost pixels: the frame's sides would otherwise make every row look like
    // text.
    for (int y = 1; y < 79; ++y)
        for (int x = 1; x < 119; ++x)
            if (isDark(image.pixel(x, y))) {
                textRows << y;
                // One dark pixel is enough for a row. Each row is listed once and in ascending
                // order, so first and last are the top and bottom of the text.
                break;
            }
    // Must stop the test here, since first() and last() may not be called on an empty list.
    ASSERT_FALSE(textRows.isEmpty());
    // Size 8 is about 11 pixels at 96 dots per inch, so a single unwrapped line could not span
    // more than 25 rows.
    EXPECT_GT(textRows.last() - textRows.first(), 25);
    // The black frame.
    EXPECT_TRUE(isDark(image.pixel(60, 0)));
    // The middle of the left edge; the check before it takes the middle of the top edge.
    EXPECT_TRUE(isDark(image.pixel(0, 40)));
}
