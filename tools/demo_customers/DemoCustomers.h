#pragma once
// Demonstration customers: invented people (no real person's data) with
// portraits and design results drawn by code, for a newcomer to see the
// customer page work; and generated customers in bulk for measurements.
#include <string>

namespace pel::demo {

// Fills the customer database file (created when missing) with the
// demonstration customers and their pictures. Does nothing to a database that
// already holds customers. The number of customers stored, or -1 with a text
// in *error.
int FillDemoCustomers(const std::string& customerFile, std::string* error = nullptr);

// How many customers FillDemoCustomers stores into an empty database.
int DemoCustomerCount();

// Adds count generated customers without pictures ("Customer 00001"...,
// short names and messenger accounts derived from the number) in one
// transaction. False with a text in *error.
bool FillGeneratedCustomers(const std::string& customerFile, int count, std::string* error = nullptr);

}  // namespace pel::demo
