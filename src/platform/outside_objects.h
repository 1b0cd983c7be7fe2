#pragma once

#include "automation/automation_object.h"

#include <string>

namespace qph {

// The process-variable access object of the HMI runtime.
class VariableAccess {
public:
    virtual ~VariableAccess() = default;
    // The variable's value; fails (AutomationError) for a variable that cannot be read.
    virtual Variant ReadVariable(const std::string &name) = 0;
    // Writes value to the variable; `result` is an output the caller supplies and ignores.
    virtual void WriteVariable(const std::string &name, Variant &value, Variant &result) = 0;
};

// Turns a picture name ("Standard\OK_1280.gif") into the path of its file.
class PathResolver {
public:
    virtual ~PathResolver() = default;
    virtual std::string ResolvePath(const std::string &name) = 0;
};

// The error reporter is a late-bound object (AutomationObject) the site creates; the control
// calls two of its members:
//   ErrMessage(number, description, source, message, first)
//     number       Double   the run-time error's number (53, 481, ...)
//     description  String   its description ("File not found")
//     source       String   where it was raised ("QuenloParameterHandling", "VariableAccess")
//     message      String   "###U:" WertU "### ###B:" true|false "### ###F:" WertF "###" and the
//                           name of the procedure that failed ("Timer_Timer")
//     first        Boolean  True on the first report to a reporter just created for it
//   CloseMe()      the control is going: flush and let go of what the reporter holds.
// A failing ErrMessage is not retried: the line goes to the site's fallbackReport instead.

// A picture as the loader gives it: a late-bound object that element picture properties take.
class Picture : public AutomationObject {
public:
    Picture(std::string path, float widthTwips, float heightTwips)
        : path_(std::move(path)), width_(widthTwips), height_(heightTwips) {}
    std::string className() const override { return "Picture"; }
    const std::string &path() const { return path_; }
    float width() const { return width_; }   // twips
    float height() const { return height_; } // twips

private:
    std::string path_;
    float width_, height_;
};

} // namespace qph
