// The scenario parser on arbitrary bytes: it must never read outside the
// input, and whatever it accepts stays inside the capacities with every
// variable name NUL-terminated and every data size within its buffer. What
// it accepts is also written back as a scenario file (every setting on a
// line of its own, data as hex:) and parsed again: the values must come
// back as they were, so nothing the parser took from the input was changed
// on the way.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Scenario.h"

namespace {

const char *const kProtocolNames[] = {"MenuDisplay",    "AccessCheck",   "ReentryNotify",    "StringProvider",
                                      "LanguageSelect", "MessageDialog", "DisplayOwnership", "Pcd"};
static_assert(sizeof(kProtocolNames) / sizeof(kProtocolNames[0]) == (size_t)PlatformProtocol::Count);

const char *AnswerText(AccessAnswer A) {
  return A == AccessAnswer::Allow ? "allow" : A == AccessAnswer::Deny ? "deny" : "absent";
}

void Utf8(std::string &Out, CHAR16 C) {
  if (C < 0x80) {
    Out += char(C);
  } else if (C < 0x800) {
    Out += char(0xC0 | (C >> 6));
    Out += char(0x80 | (C & 0x3F));
  } else {
    Out += char(0xE0 | (C >> 12));
    Out += char(0x80 | ((C >> 6) & 0x3F));
    Out += char(0x80 | (C & 0x3F));
  }
}

// The scenario as a file in the parser's own syntax.
std::string Write(const Scenario &S) {
  std::string Out;
  char Line[64];
  Out += std::string("access CheckAccess ") + AnswerText(S.CheckAccess) + "\n";
  Out += std::string("access CheckBootAccess ") + AnswerText(S.CheckBootAccess) + "\n";
  for (size_t I = 0; I < (size_t)PlatformProtocol::Count; I++) {
    Out += std::string("protocol ") + kProtocolNames[I] + (S.Install[I] ? " on\n" : " off\n");
  }
  for (UINTN I = 0; I < S.VariableCount; I++) {
    const ScenarioVariable &V = S.Variables[I];
    const EFI_GUID &G = V.Guid;
    std::snprintf(Line, sizeof(Line), "variable %08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x ", G.Data1, G.Data2,
                  G.Data3, G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4], G.Data4[5], G.Data4[6],
                  G.Data4[7]);
    Out += Line;
    std::string Attributes;
    for (auto [Bit, Name] : {std::pair{EFI_VARIABLE_NON_VOLATILE, "NV"}, std::pair{EFI_VARIABLE_BOOTSERVICE_ACCESS, "BS"},
                             std::pair{EFI_VARIABLE_RUNTIME_ACCESS, "RT"}}) {
      if (V.Attributes & Bit) {
        Attributes += (Attributes.empty() ? "" : "+") + std::string(Name);
      }
    }
    Out += Attributes + " ";
    for (size_t C = 0; C < SCENARIO_MAX_VARIABLE_NAME && V.Name[C] != 0; C++) {
      Utf8(Out, V.Name[C]);
    }
    Out += " hex:";
    for (UINT32 B = 0; B < V.DataSize; B++) {
      std::snprintf(Line, sizeof(Line), "%02x", V.Data[B]);
      Out += Line;
    }
    Out += "\n";
  }
  for (UINTN I = 0; I < S.PcdCount; I++) {
    std::snprintf(Line, sizeof(Line), " %llu\n", (unsigned long long)S.Pcds[I].Value);
    Out += std::string("pcd ") + S.Pcds[I].Setting->Name + Line;
  }
  Out += S.PowerOffAfterMenu ? "after-menu poweroff\n" : "after-menu continue\n";
  return Out;
}

bool Same(const Scenario &A, const Scenario &B) {
  if (A.CheckAccess != B.CheckAccess || A.CheckBootAccess != B.CheckBootAccess ||
      A.PowerOffAfterMenu != B.PowerOffAfterMenu || A.VariableCount != B.VariableCount || A.PcdCount != B.PcdCount ||
      std::memcmp(A.Install, B.Install, sizeof(A.Install)) != 0) {
    return false;
  }
  for (UINTN I = 0; I < A.VariableCount; I++) {
    const ScenarioVariable &X = A.Variables[I], &Y = B.Variables[I];
    if (std::memcmp(&X.Guid, &Y.Guid, sizeof(EFI_GUID)) != 0 || X.Attributes != Y.Attributes ||
        X.DataSize != Y.DataSize || std::memcmp(X.Data, Y.Data, X.DataSize) != 0) {
      return false;
    }
    for (size_t C = 0; C < SCENARIO_MAX_VARIABLE_NAME; C++) {
      if (X.Name[C] != Y.Name[C]) {
        return false;
      }
      if (X.Name[C] == 0) {
        break;
      }
    }
  }
  for (UINTN I = 0; I < A.PcdCount; I++) {
    if (A.Pcds[I].Setting != B.Pcds[I].Setting || A.Pcds[I].Value != B.Pcds[I].Value) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  auto Out = std::make_unique<Scenario>();
  UINTN ErrorLine = 0;
  EFI_STATUS Status = ParseScenario(Data, Size, Out.get(), &ErrorLine);
  if (EFI_ERROR(Status)) {
    if (ErrorLine == 0) {
      abort();
    }
    return 0;
  }
  if (Out->VariableCount > SCENARIO_MAX_VARIABLES || Out->PcdCount > SCENARIO_MAX_PCDS) {
    abort();
  }
  for (UINTN Index = 0; Index < Out->VariableCount; Index++) {
    const ScenarioVariable &Var = Out->Variables[Index];
    bool Terminated = false;
    for (CHAR16 C : Var.Name) {
      Terminated = Terminated || C == 0;
    }
    if (!Terminated || Var.Name[0] == 0 || Var.DataSize == 0 || Var.DataSize > SCENARIO_MAX_VARIABLE_DATA) {
      abort();
    }
  }
  for (UINTN Index = 0; Index < Out->PcdCount; Index++) {
    if (Out->Pcds[Index].Setting == NULL) {
      abort();
    }
  }
  std::string Text = Write(*Out);
  auto Again = std::make_unique<Scenario>();
  if (EFI_ERROR(ParseScenario(Text.data(), Text.size(), Again.get(), &ErrorLine)) || !Same(*Out, *Again)) {
    abort();
  }
  return 0;
}
