#include "VelquinApp/Vadoz/VadozFakes.h"
