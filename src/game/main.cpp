#include "platform/app/error_log.h"

int main(int, char**) {
    g_ErrorLog.Write("start");
    return 0;
}
