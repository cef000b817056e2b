#include <eventtoken.h>  // the SDK header asks for it with capitals; MinGW ships it in lower case
