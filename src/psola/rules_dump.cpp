// Listing of compiled concatenation rules.
#include "psola/rules_dump.h"

#include <string>

#include "kernel/static_data.h"

namespace {

// Prints a compiled rule base as indented text by walking records that link to each other by
// offset. rules_dump writes the header line, the externals and the groups, then passes the two
// rule lists in turn to Dumper::rules, which formats patterns through tree and prosody values
// through factor. Offset 0 ends a list or marks an absent pattern or factor. Dumper carries the
// output, the phone set and the externals, so every phone index is named the same way, and the
// records are only read.
constexpr int kSeg = SYC_DATA_EXEC;

std::string text(int32_t o) {
  const char* t = SycStaticDataText(kSeg, o);
  return t ? t : "<bad>";
}

struct Dumper {
  FILE* out;
  const SycPhoneSet* set;
  const RulesExternals* ext;

  std::string phone(int32_t i) const {
    char code[3] = {'?', '?', 0};
    if (i >= 0 && i < set->count && i < DICO_PHONES) {
      code[0] = set->code[i][0], code[1] = set->code[i][1];
    } else if (ext && i >= ext->dictionary && i - ext->dictionary < ext->count && i - ext->dictionary < RULES_MAX_PHONES) {
      code[0] = ext->code[i - ext->dictionary][0], code[1] = ext->code[i - ext->dictionary][1];
    }
    std::string s = code;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s + "/" + std::to_string(i);
  }

  // Recurses through both branches of a node. The depth limit bounds the recursion when damaged
  // offsets lead back to an earlier node.
  std::string tree(int32_t o, int depth) const {
    if (!o) return "-";
    const RulesNode* n = rules_record<RulesNode>(o);
    if (!n || depth > 2 * RULES_MAX_DEPTH + 2) return "<bad>";
    std::string var = n->variable ? " $" + text(n->variable) : "";
    switch (n->kind) {
      case RULES_ALT: return "(alt " + tree(n->left, depth + 1) + " " + tree(n->right, depth + 1) + ")";
      case RULES_SEQ: return "(seq " + tree(n->left, depth + 1) + " " + tree(n->right, depth + 1) + ")";
      // RULES_NO_MATCH is a marker stored in place of a phone index, so it must be tested before
      // phone() is called.
      case RULES_PHONE: return (n->value == RULES_NO_MATCH ? std::string("nothing") : phone(n->value)) + var;
      case RULES_GROUP: return "group#" + std::to_string(n->value) + var;
      default: return "<kind " + std::to_string(n->kind) + ">";
    }
  }

  // A variable takes precedence over the stored number, and a missing operator shows as '?'.
  // Operator '+', value 10 and percent set give "+10%".
  std::string factor(int32_t o) const {
    if (!o) return "-";
    const RulesFactor* f = rules_record<RulesFactor>(o);
    if (!f) return "<bad>";
    if (f->variable) return std::string(1, f->op ? char(f->op) : '?') + "$" + text(f->variable);
    if (f->op == '_') return "_";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%g%s", f->op ? char(f->op) : '?', double(f->value), f->percent ? "%" : "");
    return buf;
  }

  void rules(const char* title, int32_t first) const {
    int count = 0;
    // Counting first lets the title show the total before the rules. The cap ends the count if the
    // list loops, and the printing loop below is then bounded by that count.
    for (int32_t r = first; r && rules_record<RulesRule>(r) && count < SYC_DATA_NB; r = rules_record<RulesRule>(r)->next) ++count;
    std::fprintf(out, "%s %d\n", title, count);
    int k = 0;
    for (int32_t r = first; r && k < count;) {
      const RulesRule* rule = rules_record<RulesRule>(r);
      if (!rule) {
        std::fprintf(out, "  <bad>\n");
        return;
      }
      std::fprintf(out, "  rule %d\n    left   %s\n    object %s\n    right  %s\n", ++k, tree(rule->left, 0).c_str(),
                   tree(rule->object, 0).c_str(), tree(rule->right, 0).c_str());
      std::fprintf(out, "    new   ");
      int items = 0;  // a list holds at most as many records as a segment has blocks
      for (int32_t e = rule->new_object; e && ++items < SYC_DATA_NB;) {
        const RulesElement* el = rules_record<RulesElement>(e);
        if (!el) {
          std::fprintf(out, " <bad>");
          break;
        }
        std::fprintf(out, " \"%s\"", text(el->name).c_str());
        if (el->variable) std::fprintf(out, "=$%s", text(el->variable).c_str());
        if (el->prosody) {
          std::fprintf(out, "(");
          bool first_record = true;
          // Shares items with the element loop, so a looping prosody chain uses up the budget of
          // the whole rule and the outer loop stops too.
          for (int32_t p = el->prosody; p && ++items < SYC_DATA_NB;) {
            const RulesProsody* pr = rules_record<RulesProsody>(p);
            if (!pr) {
              std::fprintf(out, "<bad>");
              break;
            }
            if (!first_record) std::fprintf(out, " ");
            first_record = false;
            // A variable stands for the whole record. Otherwise a duration appears only when
            // present, while absent pitch or aux shows as "-": duration "*2" alone gives
            // "*2[-,-]".
            if (pr->variable) {
              std::fprintf(out, "$%s", text(pr->variable).c_str());
            } else {
              if (pr->duration) std::fprintf(out, "%s", factor(pr->duration).c_str());
              std::fprintf(out, "[%s,%s]", factor(pr->pitch).c_str(), factor(pr->aux).c_str());
            }
            p = pr->next;
          }
          std::fprintf(out, ")");
        }
        e = el->next;
      }
      std::fprintf(out, "\n    vars  ");
      for (int32_t v = rule->variables; v && ++items < SYC_DATA_NB;) {
        const RulesVariable* var = rules_record<RulesVariable>(v);
        if (!var) {
          std::fprintf(out, " <bad>");
          break;
        }
        std::fprintf(out, " $%s", text(var->name).c_str());
        v = var->next;
      }
      std::fprintf(out, "\n");
      r = rule->next;
    }
  }
};

}  // namespace

void rules_dump(FILE* out, const RulesRoot* root, const SycPhoneSet* set) {
  if (!out || !root || !set) return;
  // The externals pointer may be null; phone() then knows only the dictionary phones.
  Dumper d{out, set, rules_externals(root)};
  std::fprintf(out, "language %d phonetic %d\n", root->language, root->phonetic_code);
  if (d.ext) {
    std::fprintf(out, "externals %d after %d:", d.ext->count, d.ext->dictionary);
    for (int k = 0; k < d.ext->count && k < RULES_MAX_PHONES; ++k)
      std::fprintf(out, " %s", d.phone(d.ext->dictionary + k).c_str());
    std::fprintf(out, "\n");
  } else {
    std::fprintf(out, "externals none\n");
  }
  // Numbers the groups in list order and also bounds the walk if the list loops.
  int n = 0;
  for (int32_t g = root->groups; g && n < SYC_DATA_NB;) {
    const RulesGroup* gr = rules_record<RulesGroup>(g);
    if (!gr) {
      std::fprintf(out, "group <bad>\n");
      break;
    }
    std::fprintf(out, "group#%d %s %d:", n++, text(gr->name).c_str(), gr->count);
    // A null member table leaves just the name and count on the line.
    const int32_t* m = rules_members(gr->members, gr->count);
    for (int i = 0; m && i < gr->count; ++i) std::fprintf(out, " %s", d.phone(m[i]).c_str());
    std::fprintf(out, "\n");
    g = gr->next;
  }
  d.rules("PHONEMES", root->phonemes);
  d.rules("UNITES", root->unites);
}
