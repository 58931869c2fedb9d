// Enciphered fields and the field cipher key through the service host, on the PostgreSQL test server.
#include "tests/servicehost/HostFieldCipherServerCases.h"

QO_HOST_FIELD_CIPHER_CASES(ServiceHostFieldCipherPg, "pg", "postgre")
