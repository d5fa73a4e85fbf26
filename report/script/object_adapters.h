#pragma once

// The general classes scripts may make and use: object lists (TList), string lists
// (TStrings, TStringList), graphics (TGraphic, TBitmap, TPicture) and fonts (the report
// font, known to scripts as TFont) with their adapters, and the folders their LoadFromFile
// and SaveToFile may reach.
//
// LoadFromFile and SaveToFile reach only allowed folders: the per-user script folder and
// the folders listed in the designer settings (script::SetScriptFolders). A path is checked
// after resolving symbolic links and ".."; any other path is a run failure naming it, and
// nothing is read, created or truncated.

#include "report/model/script_adapter.h"
#include "report/page/enum_type.h"

#include "platform/paint/picture.h"

#include <QImage>

#include <QList>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>

class TStrings;

/// Something that took a line of a list in place, without a copy of its own (a script's
/// read of an item): told before the list's lines change or the list goes, so that it can
/// keep its copy of the line it read then. Told once; it asks again at its next read.
class TStringsReader {
public:
    virtual void SettleRead(const TStrings& aList) = 0;

protected:
    ~TStringsReader() = default;

private:
    friend class TStrings;
    TStringsReader* m_nextReader = nullptr;
};

/// A list of strings, each with an optional object.
class TStrings : public TPersistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStrings(QObject* parent = nullptr) : TPersistent(parent) {}
    ~TStrings() override { settleReaders(); }

    int Count() const { return int(m_strings.size()); }
    QString Strings(int aIndex) const;
    void SetStrings(int aIndex, const QString& aText);
    QObject* Objects(int aIndex) const;
    /// Objects(aIndex), read in place when the index lies in the list (else as Objects: its
    /// failure).
    QObject* ObjectAt(int aIndex) const {
        return aIndex >= 0 && aIndex < Count() ? objectAt(aIndex) : Objects(aIndex);
    }
    void SetObjects(int aIndex, QObject* aObject);
    QString Text() const;
    void SetText(const QString& aText);
    QString Names(int aIndex) const;
    QString Values(const QString& aName) const;
    void SetValues(const QString& aName, const QString& aValue);
    virtual int AddObject(const QString& aText, QObject* aObject);
    virtual void InsertObject(int aIndex, const QString& aText, QObject* aObject);
    void Delete(int aIndex);
    void Clear();
    void Exchange(int aIndex1, int aIndex2);
    void Move(int aCurIndex, int aNewIndex);
    virtual int IndexOf(const QString& aText) const;
    int IndexOfName(const QString& aName) const;
    int IndexOfObject(QObject* aObject) const;
    bool Equals(const TStrings* aOther) const;
    void Assign(TPersistent* Source) override;
    const QStringList& Lines() const { return m_strings; }
    /// Makes the list hold aLines and no line's object: what Clear and then AddObject of each
    /// line without an object give (a list past its bound fails as they fail). A list that
    /// adds in place and already holds exactly these lines and no object is left as it is,
    /// its readers untold: the lines are compared by their shared data first, so a list
    /// given the lines it was given last compares no line.
    void ShowLines(const QStringList& aLines);
    /// Whether ShowLines(aLines) would leave the list as it is, and the list writes back to
    /// its object as aWrites says (OnChanged set or not): it adds in place, holds no line's
    /// object and holds the same shared lines (none, or the very list's data).
    bool ShowsAsGiven(const QStringList& aLines, bool aWrites) const {
        return m_objects.isEmpty() && m_strings.size() == aLines.size() &&
               (aLines.isEmpty() || m_strings.constData() == aLines.constData()) && bool(OnChanged) == aWrites &&
               addsAtEnd();
    }
    /// Tells aReader (SettleRead) before the lines next change or the list goes. A reader
    /// is registered with one list at a time.
    void AddReader(TStringsReader* aReader) const;
    /// Forgets a reader without telling it.
    void RemoveReader(TStringsReader* aReader) const;
    /// Set on a list that shows a report object's lines: called with the new lines after a
    /// script changed them.
    std::function<void(const QStringList&)> OnChanged;

    /// What an item counts beside its characters in a list's size (its place in the list
    /// takes about as much memory as that many characters).
    static constexpr qsizetype kItemSize = 16;
    /// The list's size as its bound counts it: every item's characters plus kItemSize. A
    /// change that would take it past script::MaxStringLength() (the bound of a script's
    /// strings) is the run failure "Out of memory: a string list of more than <n>
    /// characters", and the list stays as it was.
    qsizetype Size() const { return m_size; }

protected:
    /// An index outside the list: the run failure "List index out of bounds (<n>)".
    void checkIndex(int aIndex, int aCount) const;
    /// Before an item of aLength characters joins the list: fails when the list would grow
    /// past its bound; else counts it in Size.
    void growBy(qsizetype aLength);
    /// Before item aIndex's text becomes aText: as growBy for the difference.
    void replaceText(int aIndex, const QString& aText);
    /// Before a change that puts a line at a place of the caller's choosing (Insert, Move, an
    /// item or named value written over): a list that keeps itself sorted refuses it with the
    /// run failure "Operation not allowed on sorted list", the list left as it was.
    virtual void checkPlaceable() const {}
    /// Whether AddObject puts a line at the end (a list that keeps itself sorted does not).
    virtual bool addsAtEnd() const { return true; }
    /// Before every change of the lines: the readers keep what they read, and the text kept
    /// for Text is dropped (made again at its next read).
    void settleReaders() {
        if (m_textKept) {
            m_text = QString();
            m_textKept = false;
        }
        if (m_readers)
            settleReadersNow();
    }
    /// Line aIndex's object (an index in the list).
    QObject* objectAt(int aIndex) const { return m_objects.isEmpty() ? nullptr : m_objects.at(aIndex).data(); }
    /// Before a line's object is set, or before a line joins the list when it has an object or
    /// the lines' objects are kept: the objects kept for every line there is.
    void keepObjects() {
        if (m_objects.isEmpty())
            m_objects.resize(m_strings.size());
    }
    QStringList m_strings;
    /// The lines' objects, one for each line; empty while no line was given one (a list of
    /// lines only makes no second array).
    QList<QPointer<QObject>> m_objects;

private:
    void settleReadersNow();
    mutable TStringsReader* m_readers = nullptr;
    qsizetype m_size = 0;  ///< see Size; kept with every change of m_strings
    mutable QString m_text;           ///< Text as made last, while m_textKept
    mutable bool m_textKept = false;  ///< dropped before every change of the lines (settleReaders)
};

/// What a sorted string list does with a string it already holds (compared without regard
/// to case): ignores it (Add answers the index of the one held), accepts it (before the
/// equal ones), or fails "String list does not allow duplicates". An unsorted list accepts
/// every string.
enum class TDuplicates { dupIgnore, dupAccept, dupError };

/// A string list that may keep itself sorted.
class TStringList : public TStrings {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TStringList(QObject* parent = nullptr) : TStrings(parent) {}
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool aSorted);
    /// dupIgnore unless set (scripts cannot set it: it is not among the list's published
    /// members).
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates aDuplicates) { m_duplicates = aDuplicates; }
    /// Sorts a list that does not keep itself sorted (one that does is taken to be, as the class
    /// library takes it: after an Exchange it stays as it is).
    void Sort();
    /// Whether the list holds the string; aIndex receives its position (or where it would go
    /// in a sorted list). In a sorted list that accepts duplicates the position is the first
    /// of the equal strings.
    bool Find(const QString& aText, int& aIndex) const;
    int AddObject(const QString& aText, QObject* aObject) override;
    int IndexOf(const QString& aText) const override;

protected:
    void checkPlaceable() const override;
    bool addsAtEnd() const override { return !m_sorted; }

private:
    bool m_sorted = false;
    TDuplicates m_duplicates = TDuplicates::dupIgnore;
};

/// A list of object references (guarded: a freed object reads as nil). Bounded as a string
/// list is: an item counts TStrings::kItemSize characters of script::MaxStringLength, and an
/// Add or Insert past it is the run failure "Out of memory: a list of more than <n> items".
class TList : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TList(QObject* parent = nullptr) : QObject(parent) {}
    int Count() const { return int(m_items.size()); }
    QObject* Items(int aIndex) const;
    void SetItems(int aIndex, QObject* aObject);
    int Add(QObject* aObject);
    /// Whether one more item fits the list's bound (else Add and Insert fail).
    bool HasRoom() const;
    void Clear() { m_items.clear(); }
    void Delete(int aIndex);
    void Exchange(int aIndex1, int aIndex2);
    int IndexOf(QObject* aObject) const;
    void Insert(int aIndex, QObject* aObject);
    void Move(int aCurIndex, int aNewIndex);
    int Remove(QObject* aObject);

private:
    void checkIndex(int aIndex, int aCount) const;
    void checkRoom() const;
    QList<QPointer<QObject>> m_items;
};

/// How a bitmap's transparent colour is chosen: its bottom-left pixel, or TransparentColor.
DOSSARA_REPORT_ENUM(TTransparentMode, tmAuto, tmFixed)

/// A picture of some kind: whether it holds one, whether it is drawn transparent, and its
/// files (the folder rule applies).
class TGraphic : public TPersistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGraphic(QObject* parent = nullptr) : TPersistent(parent) {}
    virtual bool Empty() const { return true; }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool aValue) { m_transparent = aValue; }
    /// Reads a picture file (BMP, JPEG, PNG, ICO, GIF); a file that is not one is a run failure.
    virtual void LoadFromFile(const QString& aFileName);
    virtual void SaveToFile(const QString& aFileName) const;

private:
    bool m_transparent = false;
};

/// A bitmap: an image in memory.
class TBitmap : public TGraphic {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBitmap(QObject* parent = nullptr) : TGraphic(parent) {}
    bool Empty() const override { return m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    void SetImage(const QImage& aImage) { m_image = aImage; }
    int TransparentColor() const;
    void SetTransparentColor(int aColor);
    TTransparentMode TransparentMode() const { return m_mode; }
    void SetTransparentMode(TTransparentMode aMode) { m_mode = aMode; }
    void LoadFromFile(const QString& aFileName) override;
    /// Writes the image as a BMP file.
    void SaveToFile(const QString& aFileName) const override;
    void Assign(TPersistent* Source) override;

private:
    QImage m_image;
    TTransparentMode m_mode = TTransparentMode::tmAuto;
    int m_transparentColor = -1;  ///< -1 until set: the bottom-left pixel's colour
};

/// A picture as a report image holds it: the decoded image and the bytes it came from.
class TPicture : public TPersistent {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TPicture(QObject* parent = nullptr) : TPersistent(parent) {}
    const paint::Picture& Picture() const { return m_picture; }
    void SetPicture(const paint::Picture& aPicture) { m_picture = aPicture; }
    bool Empty() const { return m_picture.Image().isNull(); }
    void LoadFromFile(const QString& aFileName);
    /// Writes the bytes the picture was read from, unchanged.
    void SaveToFile(const QString& aFileName) const;
    void Assign(TPersistent* Source) override;

private:
    paint::Picture m_picture;
};

/// Font styles as Booleans (Bold, Italic, Underline, Strikeout, Normal) over the report font.
class TraTFontRTTI : public TraTPersistentRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override;
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    bool SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    TraMemberAccessPtr MemberAccess(TClass aClass, const QString& aName) const override;
};

class TraTGraphicRTTI : public TraTPersistentRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TGraphic::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    bool SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
};

class TraTBitmapRTTI : public TraTGraphicRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TBitmap::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    bool SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
};

class TraTPictureRTTI : public TraTPersistentRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TPicture::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
};

class TraTListRTTI : public TraTObjectRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TList::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
};

class TraTStringsRTTI : public TraTPersistentRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TStrings::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    bool SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    /// Count read from the list itself, in a script's width (`L.Count` in a loop); every
    /// other name asked by name.
    TraMemberAccessPtr MemberAccess(TClass aClass, const QString& aName) const override;
};

class TraTStringListRTTI : public TraTStringsRTTI {
    Q_OBJECT
public:
    void GetPropList(TClass aClass, TraPropList& aPropList) const override;
    TClass RefClass() const override { return &TStringList::staticMetaObject; }
    bool GetPropRec(TClass aClass, const QString& aName, TraPropRec& aPropRec) const override;
    bool CallMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const override;
    std::unique_ptr<TraParamList> GetParams(const QString& aName) const override;
    bool GetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    bool SetPropValue(QObject* aObject, const QString& aName, QVariant& aValue) const override;
    /// Sorted asked by name; the names it hands on, as the strings' adapter reads them.
    TraMemberAccessPtr MemberAccess(TClass aClass, const QString& aName) const override;

private:
    bool callStringListMethod(QObject* aObject, const QString& aName, bool aGet, TraParamList& aParams) const;
};

/// The unit of the general-class adapters: registers, in this order, the adapters of
/// TBitmap, TFont (with the name "TFont" for the report font), TGraphic, TList, TPicture,
/// TStrings and TStringList, and removes them in the same order.
namespace raObjectRTTI {
void Initialize();
void Finalize();
}  // namespace raObjectRTTI

namespace script {

/// Registers the string list classes and their adapters (once; later calls do nothing).
void RegisterObjectAdapters();
/// A count raised whenever a string list shown for a report object's member (raStringsView)
/// is given another name: the maker no longer finds it, so what kept it must look again.
const std::atomic<quint64>& StringsViewRenames();

/// The folders LoadFromFile and SaveToFile may reach: the per-user script folder first,
/// then the folders of the designer settings.
void SetScriptFolders(const QStringList& aFolders);
QStringList ScriptFolders();
/// The per-user script folder, then the folders the designer settings list (key
/// "ScriptFolders" of section "CodeManager" in the designer's settings file, separated by
/// ";"). Read when the first code module is made.
void LoadScriptFolders(const QString& aSettingsFile = QStringLiteral("Marlisk.ini"));
/// The path resolved (links and ".." followed; a file that does not exist yet by its
/// folder) when it lies inside an allowed folder; otherwise a run failure naming the path.
QString CheckedScriptPath(const QString& aPath);

}  // namespace script
