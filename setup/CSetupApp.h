// The installer's run: decides from the uninstall record and the arguments
// whether to show the install dialog, run one of the two uninstall steps, or
// say that the product is installed already.
#pragma once

#include <string>
#include <vector>

class CSetupApp
{
public:
    // arguments: the command line without the program; medium: the folder
    // the program was started from. The process's exit code.
    int InitInstance(const std::vector<std::string>& arguments, const std::string& medium);
};
