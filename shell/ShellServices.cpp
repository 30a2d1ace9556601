/*
 * One ShellServices for the whole run, built on first call.
 */
#include "ShellServices.h"

ShellServices& ShellServices::shared()
{
    static ShellServices services;
    return services;
}
