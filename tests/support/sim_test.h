/*
 * Gives each test fixture its own simulated platform, built from a recorded system, and makes it
 * the current platform for as long as the fixture lives; tests then edit the public sim fields to
 * shape what the engine sees. CdiagcoreTest is a set of static forwarders, each passing its
 * arguments unchanged to the Cdiagcore member of the same name and returning its result, so engine
 * tests can call those members directly.
 */
#pragma once
// A test that runs against a simulated Windows system of its own.
#include <gtest/gtest.h>

#include <memory>

#include "engine/zep.h"
#include "platform/sim/sim_platform.h"

// Reaches the engine's private operations for tests.
class CdiagcoreTest {
public:
    // The document comes back in a unique_ptr, so the caller owns it.
    static std::unique_ptr<TiXmlDocument> getDocPtr(Cdiagcore& e, std::string& error) { return e.getDocPtr(error); }
    static TiXmlElement* getRootElement(Cdiagcore& e, TiXmlDocument* d) { return e.getRootElement(d); }
    static TiXmlElement* getSysinfoRoot(Cdiagcore& e, TiXmlElement* r) { return e.getSysinfoRoot(r); }
    static TiXmlElement* getCorvanProdInfoRoot(Cdiagcore& e, TiXmlElement* r) { return e.getCorvanProdInfoRoot(r); }
    static TiXmlElement* getScanSampRoot(Cdiagcore& e, TiXmlElement* r) { return e.getScanSampRoot(r); }
    static TiXmlElement* getMalwareRoot(Cdiagcore& e, TiXmlElement* r) { return e.getMalwareRoot(r); }
    static uint64_t getMaxFileSize(Cdiagcore& e) { return e.getMaxFileSize(); }
    static std::string getArchiveName(Cdiagcore& e, const char* dir, const std::string& name) {
        return e.getArchiveName(dir, name);
    }
    static zep::OwnedElement processTask(Cdiagcore& e, TiXmlNode* task, const char* dir) {
        return e.processTask(task, dir);
    }
    static zep::OwnedElement processTaskCollectFiles(Cdiagcore& e, const char* reg, const char* path, bool recursive,
                                                     bool checksums, zep::OwnedElement copy, uint64_t limit,
                                                     bool noTruncate, int32_t age) {
        // The copy element passes into the engine call through std::move, so its ownership leaves
        // the caller here.
        return e.processTaskCollectFiles(reg, path, recursive, checksums, std::move(copy), limit, noTruncate, age);
    }
    static zep::OwnedElement getInfoFromDataBase(Cdiagcore& e, const char* name) { return e.getInfoFromDataBase(name); }
    static zep::OwnedElement processTaskCollectReg(Cdiagcore& e, const char* reg, zep::OwnedElement copy,
                                                   const std::string& out, bool first, bool last) {
        return e.processTaskCollectReg(reg, std::move(copy), out, first, last);
    }
    static zep::OwnedElement processTaskEventLog(Cdiagcore& e, const char* source, zep::OwnedElement copy) {
        return e.processTaskEventLog(source, std::move(copy));
    }
    static void ExecuteCmdWithFile(Cdiagcore& e, TiXmlElement* parent, const char* app, const char* cmd,
                                   const char* name, const std::string& out) {
        e.ExecuteCmdWithFile(parent, app, cmd, name, out);
    }
};

class SimTest : public ::testing::Test {
protected:
    // Defaults to the recorded Windows 7 SP1 system; a derived fixture passes another, as
    // CollectOsInfoTest does with XP SP3.
    explicit SimTest(zep::sim::Recorded system = zep::sim::Recorded::Win7SP1)
        : sim(system), scoped(sim.platform()) {}

    // Must stay declared before scoped: members are built in declaration order, so sim exists when
    // scoped takes sim.platform(), and scoped is destroyed first, before the platform it installed
    // goes away.
    zep::sim::SimPlatform sim;

private:
    // Keeps sim's platform installed for the fixture's whole life; tests reach only sim.
    zep::ScopedPlatform scoped;
};
