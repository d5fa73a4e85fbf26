/*
 * Draws pictures in a report, either fixed ones or ones read from a data field. The shared base
 * class paints the design view and fills the draw command for printing, and both ask GetPicture
 * for the image, which the data version answers by reading and decoding its field. Changes to the
 * picture or its layout flags meet in PictureChanged, which resizes, repaints and notifies, but
 * stays silent while the component is being loaded. Both concrete classes build their stream
 * property tables from one common set.
 */
#include "report/model/image_components.h"

#include "report/model/errors.h"
#include "report/model/graphic_types.h"
#include "report/model/internal/component_properties.h"
#include "report/model/report_utils.h"
#include "report/page/resource_manager.h"

#include "platform/paint/canvas.h"
#include "platform/paint/color.h"
#include "platform/paint/metafile.h"

#include <QBuffer>
#include <QPainter>

TppCustomImage::TppCustomImage(TComponent* AOwner) : TppCustomComponent(AOwner) {
    SetDrawCommandClass(&TppDrawImage::staticMetaObject);
}

void TppCustomImage::SetPicture(const paint::Picture& aPicture) {
    m_picture = aPicture;
    // Drops the unreadable content held for the former picture before anyone is notified, so it
    // does not linger beside the new one.
    m_pictureObject.Unreadable.clear();
    PictureChanged();
}

void TppCustomImage::PictureChanged() {
    // During a load, properties arrive one at a time. Acting on them here would let AutoSize
    // overwrite bounds from the stream and would announce a half-read component.
    if (HasState(csReading | csLoading)) return;
    // A picture without a size is skipped, otherwise clearing the picture of an auto-sized
    // component would shrink it to nothing.
    if (AutoSize() && m_picture.Width() > 0 && m_picture.Height() > 0)
        SetSpBounds(spLeft(), spTop(), m_picture.Width(), m_picture.Height());
    InvalidateDesignControl();
    PropertyChange();
}

void TppCustomImage::PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) {
    TppCustomComponent::PropertiesToDrawCommand(aDrawCommand);
    auto* d = qobject_cast<TppDrawImage*>(aDrawCommand);
    // A command of another class still gets the common properties set above, just none of the
    // image ones.
    if (!d) return;
    const QRect r = PrintRect();
    d->SetLeft(r.left());
    d->SetTop(r.top());
    d->SetWidth(r.right() - r.left());
    d->SetHeight(r.bottom() - r.top());
    d->SetStretch(m_stretch);
    d->SetCenter(m_center);
    d->SetMaintainAspectRatio(m_maintainAspectRatio);
    d->SetDirectDraw(m_directDraw);
    d->SetPicture(GetPicture());
    d->SetTransparent(Transparent());
}

// This text stands in parentheses in the design view when there is no picture to show.
QString TppCustomImage::GetCaption() {
    if (IsDataAware() && !DataField().isEmpty()) return DataField();
    return UserName();
}

void TppCustomImage::PaintDesignControl(paint::Canvas& aCanvas) {
    const paint::Picture picture = GetPicture();
    const int w = spWidth(), h = spHeight();
    const QRectF own(0, 0, w, h);
    if (picture.Image().isNull()) {
        if (!Transparent()) {
            aCanvas.SetBrush(paint::Brush{Color(), paint::TBrushStyle::bsSolid});
            aCanvas.FillRect(own);
        }
        aCanvas.SetBrush(paint::Brush{paint::clWhite, paint::TBrushStyle::bsClear});
        aCanvas.SetPen(paint::Pen{paint::clBlack, 1, m_solidFrame ? paint::TPenStyle::psSolid : paint::TPenStyle::psDash});
        aCanvas.Rectangle(own);
        aCanvas.SetFont(Font()->Font());
        const QString text = QLatin1Char('(') + GetCaption() + QLatin1Char(')');
        // Centres the text: in a width of 100, a text 40 wide starts at 30. A text wider than the
        // control gets a negative start, so its middle stays in the middle.
        const int x = (w - int(aCanvas.TextWidth(text))) / 2;
        const int y = (h - int(aCanvas.TextHeight(text))) / 2;
        aCanvas.TextRect(own, x, y, text);
        return;
    }
    const int pw = picture.Width(), ph = picture.Height();
    QRect target(0, 0, pw, ph);
    // The target starts at the picture's own size in the top left corner, and the flags alter it.
    // With a scale of 0.5, a 200 by 100 picture becomes 100 by 50, and centring it in a 100 by 100
    // control puts it at (0, 25). Without the aspect ratio, stretching fills the control and
    // centring makes no difference.
    if (m_stretch && m_maintainAspectRatio) {
        const double scale = ppGetFitScale(pw, ph, w, h);
        const int sw = int(pw * scale), sh = int(ph * scale);
        target = m_center ? QRect((w - sw) / 2, (h - sh) / 2, sw, sh) : QRect(0, 0, sw, sh);
    } else if (m_stretch) {
        target = QRect(0, 0, w, h);
    } else if (m_center) {
        // A picture larger than the control gets a negative offset: 300 wide in 100 starts at
        // -100, which lines up the two middles.
        target = QRect((w - pw) / 2, (h - ph) / 2, pw, ph);
    }
    QPainter& painter = aCanvas.Painter();
    if (!Transparent()) painter.fillRect(own, paint::ToQColor(paint::clWindow));
    // Scaling truncates to whole pixels, so a picture 1000 by 1 at scale 0.1 ends up with height 0
    // and there is nothing to render.
    if (target.isEmpty()) return;
    // A metafile is drawn at the size it is shown, a raster picture stretched.
    if (const paint::Metafile* vector = picture.Vector())
        painter.drawImage(target.topLeft(), vector->Render(target.size(), Qt::transparent));
    else
        painter.drawImage(target, picture.Image());
}

// The generated setters do not compare old and new values, so setting a flag to its present value
// still repaints and notifies. Under AutoSize it also restores the picture's size.
#define IMAGE_SETTER(Name, member)       \
    void TppCustomImage::Set##Name(bool v) { \
        member = v;                          \
        PictureChanged();                    \
    }
IMAGE_SETTER(Center, m_center)
IMAGE_SETTER(DirectDraw, m_directDraw)
IMAGE_SETTER(MaintainAspectRatio, m_maintainAspectRatio)
IMAGE_SETTER(Stretch, m_stretch)
#undef IMAGE_SETTER

template <class T>
void TppCustomImage::addImageProperties(stream::PropertyTable<T>& t) {
    t.Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize, false)
        .Boolean("Center", &T::Center, &T::SetCenter, true)
        .Boolean("DirectDraw", &T::DirectDraw, &T::SetDirectDraw, false)
        .Boolean("MaintainAspectRatio", &T::MaintainAspectRatio, &T::SetMaintainAspectRatio, false)
        .Boolean("Stretch", &T::Stretch, &T::SetStretch, false)
        .Boolean("Transparent", &T::Transparent, &T::SetTransparent, false);
    report::internal::AddPlacementProperties(t);
}

TppImage::TppImage(TComponent* AOwner) : TppCustomImage(AOwner) {}

void TppImage::CreateDesignControl() {
    TppCustomImage::CreateDesignControl();
    // Comes after the base class has created the control. With m_solidFrame false, the frame
    // around an empty image is dashed.
    SetSolidFrame(false);
}

const stream::PropertyList& TppImage::StreamProperties() const {
    using T = TppImage;
    // Built once, on the first call, and then shared by the objects of this class, so nothing
    // specific to one object may go into it.
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        addImageProperties(t);
        t.Object("Picture", [](const T& c) -> const report::PictureObject& { return c.m_pictureObject; });
        return t;
    }(TppCustomImage::StreamProperties());
    return table;
}

TppDBImage::TppDBImage(TComponent* AOwner) : TppCustomImage(AOwner) {}

void TppDBImage::SetGraphicType(const QString& aType) {
    // An unknown type name is ignored and the former type stays in force.
    if (!ppGetGraphicClass(aType)) return;
    m_graphicType = aType;
    // While loading, the type is just stored: DirectDraw is a stream property of its own, and
    // deriving it here could override the value that was read.
    if (HasState(csReading | csLoading)) return;
    SetDirectDraw(aType == QLatin1String("MetaFile"));
    PropertyChange();
    Reset();
}

paint::Picture TppDBImage::GetPicture() const {
    // An empty picture is the answer whenever there is nothing to show, and the design view then
    // draws its captioned frame instead.
    if (!m_autoDisplay || !CanShowData()) return {};
    TppDataPipeline* pipeline = DataPipeline();
    TppDataType type = TppDataType::dtNotKnown;
    try {
        type = pipeline->GetFieldDataType(DataField());
    } catch (const base::Exception&) {
        // A field whose type cannot be determined is treated like one that is not a picture, so
        // the check below returns an empty picture even when printing.
        type = TppDataType::dtNotKnown;
    }
    if (type != TppDataType::dtBLOB && type != TppDataType::dtGraphic) return {};
    TGraphicClass graphicClass = ppGetGraphicClass(m_graphicType);
    if (!graphicClass) graphicClass = &paint::BitmapGraphicClass();
    // Starts as a failure, so an exception while reading the field leaves it that way and meets
    // the same check as data that does not decode.
    base::Result<paint::Picture> picture = base::MakeError(0, QString());
    try {
        QByteArray bytes;
        // Bitmap data is fetched through GetFieldAsPicture, while the other formats take the
        // field's stream and leave the decoding to their class.
        if (graphicClass == &paint::BitmapGraphicClass()) {
            bytes = pipeline->GetFieldAsPicture(DataField());
        } else {
            QBuffer stream(&bytes);
            stream.open(QIODevice::WriteOnly);
            pipeline->GetFieldAsStream(DataField(), stream);
        }
        if (bytes.isEmpty()) return {};  // a record without a picture
        picture = graphicClass->Load(bytes);
    } catch (const base::Exception&) {
    }
    if (picture) return *picture;
    // Bad picture data stops a print job with an error, but elsewhere it gives an empty picture so
    // that the component can still be displayed.
    if (IsPrinting()) throw EDataError(report::MessageText(290));  // the report wraps it in text 1023
    return {};
}

void TppDBImage::DescriptionInto(QString& aDescription) const {
    if (DataField().isEmpty()) return report::GiveText(aDescription, UserNameHeld());
    // One per thread, so threads describing images at the same time do not share the kept text.
    thread_local report::KeptText<2> kept;
    report::GiveNamedText(aDescription, UserNameHeld(), DataField(), kept);
}

const stream::PropertyList& TppDBImage::StreamProperties() const {
    using T = TppDBImage;
    static const auto table = [](const stream::PropertyList& base) {
        stream::PropertyTable<T> t(base);
        // The common image properties are followed by the data ones. There is no Picture entry as
        // in TppImage, because the image comes from the field.
        addImageProperties(t);
        report::internal::AddDataProperties(t);
        t.Boolean("AutoDisplay", &T::AutoDisplay, &T::SetAutoDisplay, true)
            .String("GraphicType", &T::GraphicType, &T::SetGraphicType);
        return t;
    }(TppCustomImage::StreamProperties());
    return table;
}
