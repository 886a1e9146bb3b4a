#include "port/port_main.h"

int main(int argc, char **argv)
{
    return PortMain(argc, argv);
}
