#pragma once

#include "report/model/custom_component.h"
#include "report/page/draw_command.h"

#include "platform/stream/property_table.h"

#include "platform/paint/picture.h"

/// A picture, centred, stretched or kept in proportion within the component's rectangle.
class TppCustomImage : public TppCustomComponent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppCustomImage(TComponent* AOwner = nullptr);

    virtual paint::Picture GetPicture() const { return m_picture; }
    paint::Picture Picture() const { return m_picture; }
    void SetPicture(const paint::Picture& aPicture);
    bool Center() const { return m_center; }
    void SetCenter(bool v);
    bool DirectDraw() const { return m_directDraw; }
    void SetDirectDraw(bool v);
    bool MaintainAspectRatio() const { return m_maintainAspectRatio; }
    void SetMaintainAspectRatio(bool v);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool v);
    bool HasColor() const override { return false; }
    bool HasFontColor() const override { return false; }
    /// A new picture: an auto-sized image takes its size; redraw.
    virtual void PictureChanged();
    void PropertiesToDrawCommand(TppDrawCommand* aDrawCommand) override;
    /// A data image with a field: the field; otherwise the user name.
    QString GetCaption() override;
    /// The picture placed as it prints (stretched, in proportion, centred) on the workspace
    /// colour; without one the background, a frame (dashed when SolidFrame is off) and the
    /// caption in brackets, centred.
    void PaintDesignControl(paint::Canvas& aCanvas) override;
    /// The design control's frame is solid (an empty image shows a dashed one).
    bool SolidFrame() const { return m_solidFrame; }

protected:
    template <class T>
    static void addImageProperties(stream::PropertyTable<T>& t);
    void SetSolidFrame(bool v) { m_solidFrame = v; }

    paint::Picture m_picture;
    /// The picture as a template stores it: "Picture.Data", the graphic's class name and
    /// its bytes, read back byte for byte.
    report::PictureObject m_pictureObject{m_picture};

private:
    bool m_center = true;
    bool m_directDraw = false;
    bool m_maintainAspectRatio = false;
    bool m_stretch = false;
    bool m_solidFrame = true;
};

/// A picture stored with the report: the template keeps it (PNG, BMP, JPEG, GIF, ICO, WMF
/// or EMF) with the component's settings.
class TppImage : public TppCustomImage {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppImage(TComponent* AOwner = nullptr);
    /// AutoSize set: the image takes its picture's size.
    void CalcAutoSize() override { PictureChanged(); }
    /// The component's control, framed dashed while it has no picture.
    void CreateDesignControl() override;
    const stream::PropertyList& StreamProperties() const override;
};

/// The picture of a graphic or BLOB field of the current record.
class TppDBImage : public TppCustomImage {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppDBImage(TComponent* AOwner = nullptr);
    bool IsDataAware() const override { return true; }
    bool AutoDisplay() const { return m_autoDisplay; }
    void SetAutoDisplay(bool v) { m_autoDisplay = v; }
    QString GraphicType() const { return m_graphicType; }
    /// A name of the graphic-type list (graphic_types.h), others are ignored; a MetaFile
    /// draws directly.
    void SetGraphicType(const QString& aType);
    void DescriptionInto(QString& aDescription) const override;
    /// The picture of the current record (graphic and BLOB fields), read with the class of
    /// GraphicType: a Bitmap through the pipeline's picture of the field, any other class
    /// through the field's stream. While pages are generated a field that cannot be read or
    /// holds no picture of that class raises EDataError 290 ("Invalid Image."); at other
    /// times the image shows no picture. A record without a picture shows none.
    paint::Picture GetPicture() const override;
    const stream::PropertyList& StreamProperties() const override;

private:
    bool m_autoDisplay = true;
    QString m_graphicType = QStringLiteral("Bitmap");
};
