/*
 * Launches the application: finds the delegate class by name, makes the delegate and its window,
 * takes both through the launch sequence and hands control to the main loop driver. The registered
 * classes, the driver and the launch options live in function-local statics, which the setters
 * fill before ApplicationMain reads them. The driver's result becomes the exit status; an unknown
 * class gives 1.
 */
#include "platform/ui/ApplicationMain.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <libxml/parser.h>
#include <map>
#include <optional>

namespace platform {

namespace {

// Built on first use, so a class can be registered during static initialization whatever the order
// of the source files.
std::map<std::string, ApplicationDelegateFactory>& registry() {
    static std::map<std::string, ApplicationDelegateFactory> classes;
    return classes;
}

ApplicationMainLoopDriver& driver() {
    static ApplicationMainLoopDriver installed;
    return installed;
}

Dictionary& launchOptions() {
    static Dictionary options;
    return options;
}

// The delegate class that the main interface file names.
std::optional<std::string> delegateClassOfMainInterface() {
    const Value* nib = Bundle::main().objectForInfoDictionaryKey("NSMainNibFile");
    if (!nib || !nib->isString()) {
        warn("ApplicationMain: the information dictionary names no main interface file");
        return std::nullopt;
    }
    const std::string path = Bundle::main().pathForResource(nib->asString(), "xml", "interfaces");
    if (path.empty()) {
        warn("ApplicationMain: no main interface file " + nib->asString());
        return std::nullopt;
    }
    // The flags keep libxml2 off the network and silence its own messages; a failure is reported
    // by the warning below.
    xmlDoc* doc =
        xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        warn("ApplicationMain: cannot read " + path);
        return std::nullopt;
    }
    std::optional<std::string> name;
    if (xmlNode* root = xmlDocGetRootElement(doc)) {
        if (xmlChar* value = xmlGetProp(root, reinterpret_cast<const xmlChar*>("applicationDelegate"))) {
            // xmlGetProp returns a copy that the caller must free, so the text is taken into the
            // string first.
            name = reinterpret_cast<const char*>(value);
            xmlFree(value);
        }
    }
    xmlFreeDoc(doc);
    if (!name)
        warn("ApplicationMain: " + path + " names no application delegate");
    return name;
}

int runUntilExit(ApplicationDelegate&) {
    int status = 0;
    // Replaces std::exit for this run: Application::exit stores its code and stops the loop, so
    // run() returns and ApplicationMain can still take down the delegate and window.
    Application::shared().setExitHandler([&status](int code) {
        status = code;
        RunLoop::main().stop();
    });
    RunLoop::main().run();
    return status;
}

} // namespace

void registerApplicationDelegateClass(const std::string& name, ApplicationDelegateFactory factory) {
    // Registering a name again replaces its factory.
    registry()[name] = std::move(factory);
}

void setApplicationMainLoopDriver(ApplicationMainLoopDriver installed) {
    driver() = std::move(installed);
}

void setApplicationLaunchOptions(Dictionary options) {
    launchOptions() = std::move(options);
}

int ApplicationMain(int, char**, const char*, const char* delegateClassName) {
    std::optional<std::string> name;
    // A name given by the caller wins, and the interface file is then not read at all.
    if (delegateClassName)
        name = delegateClassName;
    else
        name = delegateClassOfMainInterface();
    // A missing name and an unregistered one both end up as end(), so one check covers them.
    auto found = name ? registry().find(*name) : registry().end();
    if (found == registry().end()) {
        warn("ApplicationMain: no application delegate class " + name.value_or("(none)"));
        return 1;
    }
    auto window = std::make_unique<Window>();
    std::unique_ptr<ApplicationDelegate> delegate = found->second();
    delegate->window = window.get();
    Application& application = Application::shared();
    // Connected before launching, so code that runs during the launch can already reach the
    // delegate through the application.
    application.setDelegate(delegate.get());
    // The application launches inactive and becomes active once launching has finished.
    application.resignActive();
    delegate->didFinishLaunchingWithOptions(application, launchOptions());
    application.becomeActive();
    const int status = driver() ? driver()(*delegate) : runUntilExit(*delegate);
    // The application does not own the delegate, so its pointer is cleared before the delegate
    // goes. The window goes last because the delegate points to it.
    application.setDelegate(nullptr);
    delegate.reset();
    window.reset();
    return status;
}

} // namespace platform
