// Matching and applying the phoneme rules over a phrase.
#include "psola/phoneme_rules.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/message.h"
#include "kernel/static_data.h"
#include "psola/appr_voice.h"

namespace {

constexpr const char* kSource = "MOTORPHO";

// An offset without text gives an empty string, so the result can be compared or copied without a
// null test.
const char* text(int32_t o) {
  const char* t = SycStaticDataText(SYC_DATA_EXEC, o);
  return t ? t : "";
}

}  // namespace

// Groups are known by their place in the list, counted from 0, so the list is walked up to number.
// A negative number or one past the end gives 0. SYC_DATA_NB ends the walk if the links loop.
int rules_group_has(const RulesRoot* root, int number, int phone) {
  int n = 0;
  for (const RulesGroup* g = rules_record<RulesGroup>(root->groups); g && n <= number && n < SYC_DATA_NB;
       g = rules_record<RulesGroup>(g->next), ++n) {
    if (n != number) continue;
    const int32_t* m = rules_members(g->members, g->count);
    if (!m) return false;
    // The members must ascend, as the scan stops at the first greater one: with 3 7 12, phone 5
    // stops at 7 and is not found.
    for (int k = 0; k < g->count && m[k] <= phone; ++k)
      if (m[k] == phone) return 1;
    return 0;
  }
  return 0;
}

namespace {

// The matching methods return how many phonemes were consumed, 0 meaning no match. dir is +1 to
// read forward from p and -1 to read backward.
struct Matcher {
  const PhraseEntry* phrase;
  int count;
  const RulesRoot* rules;
  RuleInstance* inst;   // null: match only
  int level = 0;

  // The phone and its data are copied, so the values stay those of the match even when the
  // phrase's nodes are rewritten later. The variable must already be in the instance, where
  // phorule_bind puts it.
  void bind(const RulesNode* n, int p) {
    if (!inst || !n->variable) return;
    const char* name = text(n->variable);
    for (RuleInstance::Variable& v : inst->variables) {
      if (v.name != name) continue;
      v.bound = 1;
      v.phone = phrase[p].phone;
      v.data = pho_copy(phrase[p].node ? phrase[p].node->data : nullptr);
      return;
    }
    SycMessage(MSG_ATTENTION, "Pb d'instanciation de variable.\n");
  }

  // Bindings made on a branch that fails are undone, so only the
  // alternatives that succeed bind.
  struct Saved {
    std::vector<int> bound;
  };
  // One flag per variable in the order of inst->variables. restore relies on the same order, so
  // that list must not change during a match.
  Saved save() const {
    Saved s;
    if (inst)
      for (const auto& v : inst->variables) s.bound.push_back(v.bound);
    return s;
  }
  void restore(const Saved& s) {
    if (!inst) return;
    for (size_t k = 0; k < s.bound.size(); ++k) inst->variables[k].bound = s.bound[k];
  }

  // level counts the nodes open on the current path and is lowered again on the way back. Its
  // bound stops a tree whose offsets loop. An absent tree matches nothing.
  int match(int32_t tree, int p, int dir) {
    const RulesNode* n = rules_record<RulesNode>(tree);
    if (!n || level > 2 * RULES_MAX_DEPTH) return 0;
    ++level;
    int r = node(n, p, dir);
    --level;
    return r;
  }

  int node(const RulesNode* n, int p, int dir) {
    switch (n->kind) {
      case RULES_PHONE:
      case RULES_GROUP: {
        // The caller or a sequence may point beyond either end of the phrase, so the position is
        // checked before it is read.
        if (p < 0 || p >= count) return 0;
        const int ph = phrase[p].phone;
        // Phone -1 belongs to no group, but a phone node whose value is -1 does match it.
        bool ok = n->kind == RULES_PHONE ? n->value == ph : ph >= 0 && rules_group_has(rules, n->value, ph);
        if (!ok) return 0;
        bind(n, p);
        return 1;
      }
      // The first alternative that matches is final: a sequence around it does not come back for
      // the other. For (a or a b) followed by c, the phrase a b c fails, because a is taken and c
      // then meets b. Reading backward, the right alternative is tried first.
      case RULES_ALT: {
        Saved s = save();
        int r = match(dir > 0 ? n->left : n->right, p, dir);
        if (r) return r;
        restore(s);
        r = match(dir > 0 ? n->right : n->left, p, dir);
        if (!r) restore(s);
        return r;
      }
      // Both parts must match, and the second starts where the first stopped. Backward from p = 5,
      // a right part of length 2 leaves the left part to start at 3.
      case RULES_SEQ: {
        Saved s = save();
        int f = match(dir > 0 ? n->left : n->right, p, dir);
        int at = p + dir * f;
        // A first part that failed or that used up the phrase leaves g at 0, which fails the whole
        // sequence.
        int g = f && at >= 0 && at < count ? match(dir > 0 ? n->right : n->left, at, dir) : 0;
        if (!g) {
          restore(s);
          return 0;
        }
        return f + g;
      }
      default:
        std::fprintf(stderr, "Type de noeud non reconnu ! %s %d.\n", kSource, __LINE__);
        return 0;
    }
  }

  // The result is the length of the object alone; the contexts just accept or refuse. The left
  // context is read backward from p - 1, so a rule that has one cannot match at the start of the
  // phrase.
  int rule(const RulesRule* r, int p) {
    int h = match(r->object, p, +1);
    if (!h) return 0;
    if (r->left && (p == 0 || !match(r->left, p - 1, -1))) return 0;
    if (r->right && (p + 1 >= count || !match(r->right, p + 1, +1))) return 0;
    return h;
  }
};

// Value of a bound phoneme at record r (-1 the start, then its segments).
ProsodyFactor resolve(const RulesFactor* f, int which, int r, const RuleInstance& inst) {
  ProsodyFactor out;
  if (!f) return out;
  out.op = f->op;
  out.value = f->value;
  out.percent = f->percent;
  // A constant factor is complete here. When a variable is named but not bound, the factor's own
  // value likewise stays.
  if (!f->variable) return out;
  const char* name = text(f->variable);
  for (const RuleInstance::Variable& v : inst.variables) {
    if (v.name != name || !v.bound) continue;
    const SycPhoData& d = v.data;
    // Pitch and aux are stored as steps, so the value at r is the start plus the steps up to r.
    // Pitch 100 with steps 5 and -3 gives 100 at r = -1, 105 at 0 and 102 at 1; past the last
    // segment it stays 102.
    int last = r < d.n ? r : d.n - 1;
    int value = which == 0 ? 0 : which == 1 ? d.pitch : d.aux;
    if (which == 0) {
      // Durations do not add up: the start and positions past the last segment have 0.
      value = r < 0 || r >= d.n ? 0 : d.seg[r].dur;
    } else {
      for (int k = 0; k <= last && k < MAX_SEGMENT; ++k) value += which == 1 ? d.seg[k].step : d.seg[k].aux_step;
    }
    out.value = static_cast<float>(value);
    break;
  }
  return out;
}

// Records of a bound phoneme: its start, then each segment's point.
void var_prosody(const RuleInstance::Variable& v, std::vector<ProsodyRecord>* out) {
  // Gives n + 1 records holding absolute values, with '=' so that prosody_apply replaces what it
  // finds. Pitch 100 with steps 5 and -3 becomes 100, 105, 102.
  const SycPhoData& d = v.data;
  int pitch = d.pitch, aux = d.aux;
  ProsodyRecord start;
  start.duration = {'=', 0, 0};
  start.pitch = {'=', float(pitch), 0};
  start.aux = {'=', float(aux), 0};
  out->push_back(start);
  for (int k = 0; k < d.n && k < MAX_SEGMENT; ++k) {
    pitch += d.seg[k].step;
    aux += d.seg[k].aux_step;
    ProsodyRecord r;
    r.duration = {'=', float(d.seg[k].dur), 0};
    r.pitch = {'=', float(pitch), 0};
    r.aux = {'=', float(aux), 0};
    out->push_back(r);
  }
}

const RuleInstance::Variable* variable_named(const RuleInstance& inst, const char* name) {
  for (const RuleInstance::Variable& v : inst.variables)
    if (v.name == name) return &v;
  return nullptr;
}

// The value loses its fraction first. With a percent sign the operand is that share of x: x = 120
// and + 10 percent gives 120 + 12 = 132, and = 80 percent gives 96. pho is read just for the
// message about a zero divisor.
int16_t factor_apply(const ProsodyFactor& f, int16_t x, const SycPhoData* pho) {
  const int32_t v = static_cast<int32_t>(f.value);
  // The product is formed in 64 bits, as it may not fit 32 before the division by 100.
  const int32_t share = static_cast<int32_t>((int64_t(x) * v) / 100);
  int32_t r = x;
  switch (f.op) {
    case '=': r = f.percent ? share : v; break;
    case '+': r = x + (f.percent ? share : v); break;
    case '-': r = x - (f.percent ? share : v); break;
    case '*': r = static_cast<int32_t>(int64_t(x) * (f.percent ? share : v)); break;
    case '/': {
      int32_t d = f.percent ? share : v;
      if (d == 0) {
        SycMessage(MSG_ATTENTION, "division par zero dans la prosodie de [%c%c], valeur inchangee\n",
                   pho->phoneme[0], pho->phoneme[1]);
        break;
      }
      r = x / d;
      break;
    }
    default: break;
  }
  return static_cast<int16_t>(r);
}

// The phones an object tree can match first, read forward as the matcher
// does: a rule whose object cannot start with the phoneme at p is not tried
// there. `all` when the tree holds what the matcher itself must see (a node
// of no known kind, a nesting past its bound): such a rule is always tried.
struct FirstPhones {
  bool all = false;
  bool unknown = false;                // the phone -1 (a phoneme of no phone) can start it
  uint64_t bits[RULES_MAX_PHONES / 64] = {};
  bool admits(int phone) const {
    // This filter may let too much through but must not hold back a rule that could match, so
    // phones that the bits cannot represent are admitted.
    if (all || phone < -1 || phone >= RULES_MAX_PHONES) return true;
    // The high part of the number picks the word and the low six bits the bit: phone 70 would be
    // bit 6 of word 1.
    return phone < 0 ? unknown : (bits[phone >> 6] >> (phone & 63) & 1) != 0;
  }
};

// Follows the tree as a forward match would and collects the phones acceptable at the first
// position. It must be kept in step with Matcher::node: a kind handled there and missing here
// falls to the default, which costs speed but loses no match.
void first_phones(const RulesRoot* rules, int32_t tree, int level, FirstPhones* f) {
  const RulesNode* n = rules_record<RulesNode>(tree);
  if (!n || f->all) return;
  // The root is level 1 here and 0 in the matcher, so this gives up one level earlier, and the
  // matcher then decides.
  if (level > 2 * RULES_MAX_DEPTH) {
    f->all = true;
    return;
  }
  switch (n->kind) {
    case RULES_PHONE:
      if (n->value == -1) f->unknown = true;
      else if (n->value >= 0 && n->value < RULES_MAX_PHONES) f->bits[n->value >> 6] |= uint64_t(1) << (n->value & 63);
      return;
    case RULES_GROUP:
      for (int ph = 0; ph < RULES_MAX_PHONES; ++ph)
        if (rules_group_has(rules, n->value, ph)) f->bits[ph >> 6] |= uint64_t(1) << (ph & 63);
      return;
    case RULES_ALT:
      first_phones(rules, n->left, level + 1, f);
      first_phones(rules, n->right, level + 1, f);
      return;
    case RULES_SEQ:
      // The left part consumes at least one phoneme when it matches, so the right part cannot
      // decide the first position.
      first_phones(rules, n->left, level + 1, f);
      return;
    default:
      f->all = true;
      return;
  }
}

}  // namespace

// Gives callers data whose n lies between 0 and MAX_SEGMENT, so they can index the segments by it.
// Without a source the result is one segment of zeros.
SycPhoData pho_copy(const SycPhoData* pho) {
  SycPhoData d{};
  if (pho) {
    d = *pho;
    if (d.n < 0) d.n = 0;
    if (d.n > MAX_SEGMENT) d.n = MAX_SEGMENT;
  } else {
    d.n = 1;
  }
  return d;
}

// Without an instance the matcher saves and binds nothing, which makes this the cheap test.
int expr_match(const PhraseEntry* phrase, int count, const RulesRoot* rules, int32_t tree, int p, int direction) {
  Matcher m{phrase, count, rules, nullptr};
  return m.match(tree, p, direction);
}

// Fills variables already listed in inst and clears none, unlike phorule_bind, which rebuilds the
// list.
int expr_bind(const PhraseEntry* phrase, int count, const RulesRoot* rules, int32_t tree, int p, int direction,
              RuleInstance* inst) {
  Matcher m{phrase, count, rules, inst};
  return m.match(tree, p, direction);
}

int phorule_match(const PhraseEntry* phrase, int count, const RulesRoot* rules, const RulesRule* rule, int p) {
  Matcher m{phrase, count, rules, nullptr};
  return rule ? m.rule(rule, p) : 0;
}

// Works in three steps: list the rule's variables, match to bind them, then build the new elements
// from the bound values. inst is emptied first, so one instance can serve many rules. When the
// match fails it holds the variables but no elements.
int phorule_bind(const PhraseEntry* phrase, int count, const RulesRoot* rules, const RulesRule* rule, int p,
                 RuleInstance* inst) {
  if (!rule) return 0;
  inst->variables.clear();
  inst->elements.clear();
  int k = 0;
  for (const RulesVariable* v = rules_record<RulesVariable>(rule->variables); v && k < SYC_DATA_NB;
       v = rules_record<RulesVariable>(v->next), ++k) {
    RuleInstance::Variable var;
    var.name = text(v->name);
    inst->variables.push_back(var);
  }
  Matcher m{phrase, count, rules, inst};
  int h = m.rule(rule, p);
  if (!h) return 0;
  k = 0;
  for (const RulesElement* e = rules_record<RulesElement>(rule->new_object); e && k < SYC_DATA_NB;
       e = rules_record<RulesElement>(e->next), ++k) {
    RuleInstance::Element el;
    el.name = text(e->name);
    if (e->variable) {
      const char* vn = text(e->variable);
      for (size_t i = 0; i < inst->variables.size(); ++i)
        if (inst->variables[i].name == vn) el.variable = static_cast<int>(i);
    }
    // r is the position given to resolve: -1 for the first record, the start, then the segments. A
    // record that names a whole variable expands to several output records but advances r by one.
    int r = -1, n = 0;
    for (const RulesProsody* pr = rules_record<RulesProsody>(e->prosody); pr && n < SYC_DATA_NB;
         pr = rules_record<RulesProsody>(pr->next), ++r, ++n) {
      if (pr->variable) {
        const RuleInstance::Variable* v = variable_named(*inst, text(pr->variable));
        if (v && v->bound) var_prosody(*v, &el.prosody);
        continue;
      }
      ProsodyRecord rc;
      rc.duration = resolve(rules_record<RulesFactor>(pr->duration), 0, r, *inst);
      rc.pitch = resolve(rules_record<RulesFactor>(pr->pitch), 1, r, *inst);
      rc.aux = resolve(rules_record<RulesFactor>(pr->aux), 2, r, *inst);
      el.prosody.push_back(rc);
    }
    if (el.variable >= 0 && inst->variables[size_t(el.variable)].bound)
      var_prosody(inst->variables[size_t(el.variable)], &el.prosody);
    inst->elements.push_back(el);
  }
  return h;
}

// Changes the stored steps into absolute points, applies one record to each point, then turns the
// points back into steps. This way a change to one point leaves the absolute values of the others
// alone, as long as the steps fit.
void prosody_apply(SycPhoData* pho, const std::vector<ProsodyRecord>& records) {
  if (!pho || records.empty()) return;
  struct Point {
    int16_t dur, pitch, aux;
  };
  const int n = pho->n < 0 ? 0 : pho->n > MAX_SEGMENT ? MAX_SEGMENT : pho->n;
  // Record 0 is for the start point, so i is also the number of segments the records describe:
  // three records give 2.
  int i = static_cast<int>(records.size()) - 1;
  if (i > MAX_SEGMENT) i = MAX_SEGMENT;
  // Segments a phoneme without any gains start at duration 0 and flat pitch.
  const int points = (n == 0 ? i : n) + 1;
  Point pt[MAX_SEGMENT + 1];
  pt[0] = {0, pho->pitch, pho->aux};
  for (int k = 1; k < points; ++k) {
    // False just for a phoneme that had no segment; otherwise the points end at n.
    const bool real = k <= n;
    pt[k].dur = real ? pho->seg[k - 1].dur : 0;
    pt[k].pitch = static_cast<int16_t>(pt[k - 1].pitch + (real ? pho->seg[k - 1].step : 0));
    pt[k].aux = static_cast<int16_t>(pt[k - 1].aux + (real ? pho->seg[k - 1].aux_step : 0));
  }
  for (int k = 0; k <= i && k < points; ++k) {
    const ProsodyRecord& r = records[size_t(k)];
    pt[k].pitch = factor_apply(r.pitch, pt[k].pitch, pho);
    pt[k].aux = factor_apply(r.aux, pt[k].aux, pho);
    pt[k].dur = factor_apply(r.duration, pt[k].dur, pho);
  }
  // Fewer records shorten the phoneme, while more do not lengthen it unless it had no segment.
  // With n = 3, two records leave 1 segment and six leave 3; with n = 0, three records make 2.
  const int segments = i < n || n == 0 ? i : n;
  pho->n = static_cast<int16_t>(segments);
  pho->pitch = pt[0].pitch;
  pho->aux = pt[0].aux;
  for (int k = 1; k <= segments; ++k) {
    // A duration is stored in one byte; a value outside 0 to 255 is reported and stored as 255.
    int dur = pt[k].dur;
    if (dur < 0 || dur > 255) {
      SycMessage(MSG_ATTENTION, "pb de debordement de duree d'un segment de [%c%c] dans fichier:%s ligne:%d.\n",
                 pho->phoneme[0], pho->phoneme[1], kSource, __LINE__);
      dur = 255;
    }
    // The step is taken between the computed points, so a clamped one is not made up for later.
    // Points 100, 300, 310 give steps 127 and 10, and the phoneme ends at 237.
    int step = pt[k].pitch - pt[k - 1].pitch;
    if (step < -128 || step > 127) {
      SycMessage(MSG_ATTENTION,
                 "pb de debordement de difference de pitch sur un segment de [%c%c] dans fichier:%s ligne:%d.\n",
                 pho->phoneme[0], pho->phoneme[1], kSource, __LINE__);
      step = step < -128 ? -128 : 127;
    }
    pho->seg[k - 1].dur = static_cast<uint8_t>(dur);
    pho->seg[k - 1].step = static_cast<int8_t>(step);
    pho->seg[k - 1].aux_step = static_cast<int16_t>(pt[k].aux - pt[k - 1].aux);
  }
}

// Rewrites the first c phonemes and returns the index of the last one in the result, so an empty
// result gives -1, as do the failures. The phrase itself is replaced at the very end, whereas the
// nodes are updated rule by rule and keep their changes after a failure. Entries past c are not
// carried over.
int phorule_apply(std::vector<PhraseEntry>* phrase, const RulesRoot* rules, const SycPhoneSet* set, int c,
                  int* untransformed) {
  if (untransformed) *untransformed = 0;
  if (c < 0) c = -c;
  if (!phrase || c > static_cast<int>(phrase->size()) || !set) return -1;
  std::vector<PhraseEntry> out;
  try {
    out.reserve(size_t(3) * c);
    // Stays valid through the loop because the results go to out and the phrase is not resized
    // meanwhile.
    const PhraseEntry* in = phrase->data();
    RuleInstance inst;
    // The rule list is followed (and its offsets checked) once a phrase,
    // with the phones each rule's object can start with.
    std::vector<const RulesRule*> list;
    std::vector<FirstPhones> first;
    int r = 0;
    for (const RulesRule* rule = rules ? rules_record<RulesRule>(rules->phonemes) : nullptr; rule && r < SYC_DATA_NB;
         rule = rules_record<RulesRule>(rule->next), ++r) {
      list.push_back(rule);
      // Grows together with list, so the same index serves both.
      first.emplace_back();
      first_phones(rules, rule->object, 1, &first.back());
    }
    for (int p = 0; p < c;) {
      int h = 0;
      // The first rule in list order that matches is taken. The tests go from cheap to costly: the
      // first phone, a match without bindings, then the match that builds the instance.
      for (size_t k = 0; k < list.size(); ++k)
        if (first[k].admits(in[p].phone) && phorule_match(in, c, rules, list[k], p) &&
            (h = phorule_bind(in, c, rules, list[k], p, &inst)))
          break;
      if (!h) {
        out.push_back(in[p]);
        if (in[p].node) in[p].node->phone = static_cast<int16_t>(in[p].phone);
        ++p;
        continue;
      }
      const int elements = static_cast<int>(inst.elements.size());
      // "_" keeps the phoneme at the same position. An element beyond the object's length has no
      // such phoneme, so the call fails before this rule touches a node.
      if (elements > h)
        for (int j = h; j < elements; ++j)
          if (inst.elements[size_t(j)].name == "_") return -1;
      // New data of every element, from the phonemes as they were before
      // this rule.
      const int written = elements < h ? elements : h;
      // Taken before the nodes are rewritten: an added element given by name starts from the data
      // of the last matched phoneme.
      const SycPhoData last = pho_copy(in[p + h - 1].node ? in[p + h - 1].node->data : nullptr);
      struct Piece {
        int phone;
        bool keep;
        SycPhoData data;
      };
      std::vector<Piece> pieces;
      for (int j = 0; j < elements; ++j) {
        const RuleInstance::Element& e = inst.elements[size_t(j)];
        const bool insert = j >= h;
        const UnitNode* qn = insert ? nullptr : in[p + j].node;
        Piece pc{-1, false, {}};
        // A kept phoneme retains its phone and its data, and the element's prosody is not applied
        // to it.
        if (!insert && e.name == "_") {
          pc.phone = in[p + j].phone;
          pc.keep = true;
        } else if (e.variable >= 0) {
          const RuleInstance::Variable& v = inst.variables[size_t(e.variable)];
          pc.phone = v.phone;
          pc.data = v.data;
        } else {
          pc.phone = appr_phone_code(e.name.c_str(), set, rules);
          pc.data = insert ? last : pho_copy(qn ? qn->data : nullptr);
        }
        if (!pc.keep) prosody_apply(&pc.data, e.prosody);
        pieces.push_back(pc);
      }
      for (int j = 0; j < written; ++j) {
        UnitNode* node = in[p + j].node;
        const Piece& pc = pieces[size_t(j)];
        if (node && !pc.keep) {
          // The copy is made before the old data is released, so a failed allocation leaves the
          // node intact. Data the node does not own is left to its holder, and the node owns the
          // new copy from here on.
          auto* copy = new SycPhoData(pc.data);
          if (node->owns_data) delete node->data;
          node->data = copy;
          node->owns_data = 1;
        }
        if (node) node->phone = static_cast<int16_t>(pc.phone);
        out.push_back({pc.phone, node});
      }
      // Phonemes the rule removes leave the phrase, but their nodes remain linked with phone -1.
      // An object of three with one new element marks two nodes.
      for (int j = written; j < h; ++j)
        if (in[p + j].node) in[p + j].node->phone = -1;
      // Added nodes go to the end of the chain behind the last matched node, in the order of the
      // elements.
      UnitNode* anchor = in[p + h - 1].node;
      for (int j = h; j < elements; ++j) {
        const Piece& pc = pieces[size_t(j)];
        auto* node = new UnitNode;
        node->phone = static_cast<int16_t>(pc.phone);
        node->data = new SycPhoData(pc.data);
        node->owns_data = 1;
        if (anchor) {
          UnitNode** tail = &anchor->next;
          while (*tail) tail = &(*tail)->next;
          *tail = node;
        }
        out.push_back({pc.phone, node});
        if (!anchor) {
          // No node to hang it on: nothing would release it.
          out.back().node = nullptr;
          delete node->data;
          delete node;
        }
      }
      // The position moves past the whole object, so what a rule produced is not matched again. h
      // is at least 1 here, which makes the loop end.
      p += h;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Pb allocation memoire %s %d.\n", kSource, __LINE__);
    return -1;
  }
  for (PhraseEntry& e : out) {
    // Codes from set->count up do not belong to the dictionary and should have been rewritten by a
    // rule. They become phone 0 in the phrase and in the node, and are counted for the caller.
    if (e.phone >= set->count) {
      SycMessage(MSG_ATTENTION,
                 " Le phoneme externe suivant %d n'a pas ete transforme par des reglesen phoneme appartenant au dico ",
                 e.phone);
      e.phone = 0;
      if (e.node && e.node->phone != -1) e.node->phone = 0;
      if (untransformed) ++*untransformed;
    }
  }
  const int o = static_cast<int>(out.size());
  *phrase = std::move(out);
  return o - 1;
}
