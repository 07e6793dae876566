/*
 * Describes the persistence flag that each single-instance service inherits.
 */
#include "services/singleton.h"

ENGINE_DESCRIBE(SingletonBase, engine::Behaviour) { d.Field("isPersisitent", &SingletonBase::isPersisitent); }
