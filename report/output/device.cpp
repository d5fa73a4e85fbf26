/*
 * Carries a page consumer through its job and keeps the list of device classes that can be created
 * by name. RequestPages has the publisher publish; a job then runs from StartJob through
 * ReceivePage to EndJob or CancelJob. The busy flag locks some settings in between, while the
 * waiting flag tells whether requested pages are still due. Registered classes are meta-objects,
 * which ppCreateDevice turns into devices.
 */
#include "report/output/device.h"

#include "report/output/publisher.h"
#include "report/page/class_library.h"
#include "report/page/page.h"

#include <QMetaClassInfo>

#include <vector>

namespace {

// Built on first use, so a class can be registered even from another file's static initializer.
std::vector<TppDeviceClass>& deviceClasses() {
    static std::vector<TppDeviceClass> classes;
    return classes;
}

}  // namespace

TppDevice::TppDevice(TComponent* AOwner) : TppCommunicator(AOwner), m_pageRequest(std::make_unique<TppPageRequest>()) {}

TppDevice::~TppDevice() {
    // The publisher is also told through the communicator link; detaching first keeps the
    // exclusive stacks right.
    if (m_publisher) m_publisher->RemoveDevice(this);
}

void TppDevice::SetActive(bool v) {
    if (!m_busy) m_active = v;
}

void TppDevice::SetPageRequest(TppPageRequest* aRequest) {
    if (aRequest) m_pageRequest->Assign(aRequest);
}

// Detaches before attaching, so the device is not left with its old publisher. The event is raised
// even when the same publisher is set again.
void TppDevice::SetPublisher(TppPublisher* aPublisher) {
    if (m_publisher) m_publisher->RemoveDevice(this);
    m_publisher = aPublisher;
    if (m_publisher) m_publisher->AddDevice(this);
    if (OnPublisherChange) OnPublisherChange(this);
}

void TppDevice::SetExclusive(bool v) {
    if (!m_publisher && !m_busy) m_exclusive = v;
}

void TppDevice::SetExclusiveGroup(const QString& v) {
    if (!m_publisher && !m_busy) m_exclusiveGroup = v;
}

QString TppDevice::DeviceName() const {
    return ppDeviceNameOf(metaObject());
}

void TppDevice::Notify(TppCommunicator* aCommunicator, TppOperationType aOperation) {
    TppCommunicator::Notify(aCommunicator, aOperation);
    // The publisher itself is going away, so the pointer is just dropped, without calling
    // RemoveDevice on it.
    if (aOperation == TppOperationType::ppopRemove && aCommunicator && aCommunicator == m_publisher) {
        m_publisher = nullptr;
        if (OnPublisherChange) OnPublisherChange(this);
    }
}

void TppDevice::RequestPages() {
    if (!m_publisher) return;
    // Set before Publish, so the device already counts as waiting while the publisher works.
    m_waiting = true;
    m_publisher->Publish();
}

void TppDevice::StartJob() {
    m_busy = true;
    m_requestedPagesReceived = 0;
    if (OnStartJob) OnStartJob(this);
}

void TppDevice::ReceivePage(TppPage& aPage) {
    m_skipPage = false;
    m_pageIsRequested = m_pageRequest->IsRequested(aPage);
    if (aPage.PassedOver()) m_skipPage = true;
    if (!aPage.Final() && RequiresFinalPages()) m_skipPage = true;
    if (m_pageIsRequested && !m_skipPage) ++m_requestedPagesReceived;
    if (OnPageReceive) OnPageReceive(this, &aPage);
    // With pages 1 to 3 requested, pages 1 and 2 leave the flag up and a final page 3 clears it.
    // Pages that are passed over or not final leave it alone.
    if (m_waiting && aPage.Final() && !aPage.PassedOver()) m_waiting = !m_pageRequest->IsLastRequested(aPage);
}

void TppDevice::DrawPage(TppPage& aPage) {
    const int paperWidth = aPage.PageDef()->mmWidth();
    const int paperHeight = aPage.PageDef()->mmHeight();
    for (int i = 0; i < aPage.GetDrawCommandCount(); ++i) {
        TppDrawCommand* command = aPage.GetDrawCommand(i);
        // Only the start is tested, so a command that begins on the paper and runs past its edge
        // is still drawn.
        if (command->Left() > paperWidth || command->Top() > paperHeight) continue;
        command->Draw(*this);
    }
}

bool TppDevice::DrawCommand(TppDrawCommand&) {
    return false;
}

void TppDevice::RedrawCommand(TppDrawCommand&) {}

bool TppDevice::JobCancelled() const {
    return m_publisher && m_publisher->DeliveryStopped();
}

bool TppDevice::PageWithheld() const {
    return SkipPage() || JobCancelled();
}

void TppDevice::EndJob() {
    m_busy = false;
    m_waiting = true;
    if (OnEndJob) OnEndJob(this);
}

// Unlike EndJob, leaves the waiting flag as it stands.
void TppDevice::CancelJob() {
    m_busy = false;
    if (OnCancelJob) OnCancelJob(this);
}

void TppDevice::Reset() {
    m_pageRequest->Reset();
    m_waiting = true;
}

void TppDevice::DoPageRequest() {
    if (OnPageRequest) OnPageRequest(this);
}

// Device-class registry -----------------------------------------------------------------------

QString ppDeviceNameOf(TppDeviceClass aClass) {
    if (!aClass) return QString();
    // The lookup also searches base classes, so a class without its own entry takes its parent's
    // name before the class name is tried.
    const int i = aClass->indexOfClassInfo("DeviceName");
    if (i >= 0) return QString::fromLatin1(aClass->classInfo(i).value());
    return QString::fromLatin1(aClass->className());
}

void ppRegisterDevice(TppDeviceClass aClass) {
    if (!aClass) return;
    auto& classes = deviceClasses();
    if (std::find(classes.begin(), classes.end(), aClass) != classes.end()) return;
    report::RegisterClass(aClass);
    classes.push_back(aClass);
}

void ppUnRegisterDevice(TppDeviceClass aClass) {
    if (!aClass) return;
    report::UnRegisterClass(aClass);
    auto& classes = deviceClasses();
    classes.erase(std::remove(classes.begin(), classes.end(), aClass), classes.end());
}

void ppGetDeviceClasses(QList<QPair<QString, TppDeviceClass>>& aList) {
    for (TppDeviceClass c : deviceClasses()) aList.append({ppDeviceNameOf(c), c});
}

TppDeviceClass ppDeviceClassForName(const QString& aName) {
    // Classes may share a name; the one registered first wins.
    for (TppDeviceClass c : deviceClasses())
        if (ppDeviceNameOf(c).compare(aName, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

TppDevice* ppCreateDevice(TppDeviceClass aClass, TComponent* aOwner) {
    if (!aClass) return nullptr;
    // Gives null unless the class has an invokable constructor that takes a TComponent*. An object
    // that is no device is deleted below.
    QObject* created = aClass->newInstance(Q_ARG(TComponent*, aOwner));
    auto* device = qobject_cast<TppDevice*>(created);
    if (!device) delete created;
    return device;
}
