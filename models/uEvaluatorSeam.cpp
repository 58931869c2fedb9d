/*
 * Holds the one services record, built at the first call.
 */
#include "models/uEvaluatorSeam.h"

TDefinitionServices& DefinitionServices() {
    static TDefinitionServices services;
    return services;
}
