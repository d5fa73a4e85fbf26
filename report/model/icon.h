#pragma once

// The icon a report gives the dialogs of its print jobs, as scripts see it (TIcon), and its
// script adapter.

#include "report/model/report_adapters.h"
#include "report/page/class_library.h"

#include "platform/paint/picture.h"

#include <functional>

/// The picture a report (and the producer printing it) gives the preview, print and progress
/// dialogs of its jobs as their window icon: read from an icon file or any picture file, kept
/// with the bytes it came from. Empty (the state it starts in): the dialogs keep the program's
/// icon.
class TIcon : public TPersistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TIcon(QObject* parent = nullptr) : TPersistent(parent) {}

    bool Empty() const { return m_picture.Image().isNull(); }
    int Width() const { return m_picture.Width(); }
    int Height() const { return m_picture.Height(); }
    const paint::Picture& Picture() const { return m_picture; }
    void SetPicture(const paint::Picture& aPicture);
    /// Reads the picture file (ICO, PNG, BMP, JPEG, GIF). A file that cannot be opened or is
    /// no picture raises EReadError and leaves the icon as it was.
    void LoadFromFile(const QString& aFileName);
    /// Writes the bytes the icon was read from; an empty icon writes an empty file. A file
    /// that cannot be written raises EReadError.
    void SaveToFile(const QString& aFileName) const;
    /// Takes the picture of another icon; anything else as TPersistent does.
    void Assign(TPersistent* Source) override;

    /// Runs after every change of the picture.
    std::function<void()> OnChange;

private:
    paint::Picture m_picture;
};

/// Icons: Empty, Height and Width (read-only); the methods LoadFromFile and SaveToFile (a
/// file name), through the script folder rule. Assign comes from TPersistent.
class TraTIconRTTI : public TraTPersistentRTTI {
    Q_OBJECT
    DOSSARA_TABLE_ADAPTER_MEMBERS
};
