#pragma once
// The database prefix of multivariate data sets, shared by the loader and the CSV import.
namespace MVD::StoreKeys {
inline constexpr const char* k_dataPrefix = "multivariateData::";
}  // namespace MVD::StoreKeys
